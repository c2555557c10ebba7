#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace thumbs {

// Our thumbnails carry a short text that names this engine and the box they
// were made for: a JPEG comment, or a PNG text chunk. A re-run keeps a
// thumbnail only when it finds that text, so a "th_" file that something else
// wrote, or one made for another box, is made again.
std::string MarkText(int box);

// The encoded thumbnail with the mark put in: a JPEG comment after the JFIF
// header, or a PNG "tEXt" chunk right after the image header. Bytes that are
// neither JPEG nor PNG come back unchanged.
std::string AddMark(std::string_view encoded, int box);

// True when `head`, the first bytes of a file, carries the mark for `box`.
bool HasMark(std::string_view head, int box);

// How many leading bytes of a thumbnail HasMark needs at most.
inline constexpr size_t kMarkHeadBytes = 256;

// True when the thumbnail at `thumbnail` is one of ours for `box`, is a
// plain file, and is newer than `picture`: a re-run can keep it as it is.
bool ThumbnailIsCurrent(const std::string& picture, const std::string& thumbnail, int box);

}  // namespace thumbs
