#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/file.h"

namespace thumbs {

// What a thumbnail was made from: the picture's length and modification
// time, to the nanosecond.
struct PictureStamp {
  uint64_t bytes = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const PictureStamp&) const = default;
};

// The picture's stamp now, or nothing when it cannot be measured.
std::optional<PictureStamp> StampOf(const std::string& picture);

// Our thumbnails carry a short text that names this engine, the box they
// were made for and the stamp of the picture they were made from: a JPEG
// comment, or a PNG text chunk. A re-run keeps a thumbnail only when that
// text matches the picture as it is now, so a "th_" file that something else
// wrote, one made for another box, or one of a picture that has been
// replaced (even by a copy that kept an older date) is made again.
std::string MarkText(int box, const PictureStamp& made_from);

// The encoded thumbnail with the mark put in: a JPEG comment after the JFIF
// header, or a PNG "tEXt" chunk right after the image header. Bytes that are
// neither JPEG nor PNG come back unchanged.
std::string AddMark(std::string_view encoded, int box, const PictureStamp& made_from);

// True when `head`, the first bytes of a file, carries our mark for `box`,
// whatever picture it was made from.
bool HasMark(std::string_view head, int box);
// True when it carries our mark for `box` and a picture with `made_from`.
bool HasMark(std::string_view head, int box, const PictureStamp& made_from);

// How many leading bytes of a thumbnail HasMark needs at most.
inline constexpr size_t kMarkHeadBytes = 256;

// True when the thumbnail is a plain file that carries our mark for `box`
// and for `picture` as it is now: a re-run can keep it as it is. With a
// `folder`, `thumbnail` is looked up by its name in it; without, by its path.
bool ThumbnailIsCurrent(const std::string& picture, const base::OpenFolder* folder,
                        const std::string& thumbnail, int box);

}  // namespace thumbs
