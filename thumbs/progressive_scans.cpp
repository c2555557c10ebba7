#include "thumbs/progressive_scans.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace thumbs {
namespace {

// Markers, by their second byte.
constexpr uint8_t kSof1 = 0xC1;
constexpr uint8_t kSof2 = 0xC2;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kRst0 = 0xD0;
constexpr uint8_t kRst7 = 0xD7;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kDri = 0xDD;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp15 = 0xEF;
constexpr uint8_t kCom = 0xFE;

constexpr int kMaxComponents = 4;
constexpr int kMaxBlocksInMcu = 10;  // libjpeg's limit for an interleaved scan
constexpr int kCoefficients = 64;
// An 8-bit picture's DC coefficients lie within +-1024; a larger one is a
// damaged file, which libjpeg may treat in its own way.
constexpr int kMaxDc = 2047;
constexpr int kLookahead = 9;

// A Huffman table as libjpeg checks and decodes it.
struct HuffmanTable {
  bool usable = false;
  // For every kLookahead-bit prefix: code length << 8 | symbol, or 0 when
  // the code is longer.
  std::array<uint16_t, 1 << kLookahead> fast{};
  std::array<int32_t, 18> max_code{};   // largest code of each length, -1 for none
  std::array<int32_t, 18> val_offset{};  // symbol index of a code of each length, less the code
  std::array<uint8_t, 256> symbols{};
};

// Builds `table` from a DHT entry, rejecting what libjpeg rejects: more
// than 256 symbols, codes that run out, and in a DC table a symbol above 15.
bool BuildTable(const uint8_t* counts, const uint8_t* symbols, int total, bool dc, HuffmanTable& table) {
  table = HuffmanTable{};
  if (total > 256) return false;
  for (int i = 0; i < total; ++i) {
    if (dc && symbols[i] > 15) return false;
    table.symbols[i] = symbols[i];
  }
  int32_t code = 0;
  int index = 0;
  for (int length = 1; length <= 16; ++length) {
    const int count = counts[length - 1];
    const bool symbols_left = index < total;
    table.val_offset[length] = index - code;
    table.max_code[length] = count == 0 ? -1 : code + count - 1;
    for (int i = 0; i < count; ++i, ++index, ++code) {
      if (code >= (int32_t{1} << length)) return false;
      if (length <= kLookahead) {
        const int shift = kLookahead - length;
        for (int fill = 0; fill < (1 << shift); ++fill) {
          table.fast[static_cast<size_t>((code << shift) | fill)] =
              static_cast<uint16_t>(length << 8 | table.symbols[static_cast<size_t>(index)]);
        }
      }
    }
    // Codes must not run out, and a code of all ones is not allowed.
    if (symbols_left && code >= (int32_t{1} << length)) return false;
    code <<= 1;
  }
  table.max_code[17] = 0x7FFFFFFF;
  table.usable = true;
  return true;
}

// Reads entropy-coded bits, ending at the first marker as libjpeg does.
class BitReader {
 public:
  BitReader(std::span<const uint8_t> file, size_t pos) : file_(file), pos_(pos) {}

  // The next `n` bits (1 to 16), or false when the data ends first.
  bool Bits(int n, uint32_t& value) {
    if (bits_ < n) Fill();
    if (bits_ < n) return false;
    value = static_cast<uint32_t>(buffer_ >> (64 - n));
    Drop(n);
    return true;
  }

  // The next symbol of `table`, or false for a bad code or data that ends.
  bool Symbol(const HuffmanTable& table, int& symbol) {
    if (bits_ < 16) Fill();
    const uint16_t hit = table.fast[buffer_ >> (64 - kLookahead)];
    if (hit != 0) {
      const int length = hit >> 8;
      if (length > bits_) return false;
      symbol = hit & 0xFF;
      Drop(length);
      return true;
    }
    for (int length = kLookahead + 1; length <= 16; ++length) {
      if (length > bits_) return false;
      const auto code = static_cast<int32_t>(buffer_ >> (64 - length));
      if (code <= table.max_code[length]) {
        symbol = table.symbols[static_cast<size_t>(table.val_offset[length] + code) & 0xFF];
        Drop(length);
        return true;
      }
    }
    return false;
  }

  // At the end of a restart interval or of the scan: the rest of the byte is
  // padding, and the next byte must start a marker. Gives the marker's
  // position, or false when data bytes are left over.
  bool AtMarker(size_t& marker_pos) {
    Drop(bits_ % 8);
    Fill();
    if (bits_ != 0 || !at_marker_) return false;
    marker_pos = pos_;
    return true;
  }

  // Steps over the restart marker found by AtMarker.
  void Restart() {
    pos_ += 2;
    buffer_ = 0;
    bits_ = 0;
    at_marker_ = false;
  }

 private:
  void Drop(int n) {
    buffer_ = n == 64 ? 0 : buffer_ << n;
    bits_ -= n;
  }

  void Fill() {
    while (bits_ <= 56 && !at_marker_) {
      if (pos_ >= file_.size()) {
        at_marker_ = true;  // the file ends: no marker follows, which the caller finds
        return;
      }
      uint8_t byte = file_[pos_];
      if (byte == 0xFF) {
        if (pos_ + 1 >= file_.size() || file_[pos_ + 1] != 0x00) {
          at_marker_ = true;
          return;
        }
        pos_ += 2;
      } else {
        ++pos_;
      }
      buffer_ |= static_cast<uint64_t>(byte) << (56 - bits_);
      bits_ += 8;
    }
  }

  std::span<const uint8_t> file_;
  size_t pos_;
  uint64_t buffer_ = 0;
  int bits_ = 0;
  bool at_marker_ = false;
};

// Writes entropy-coded bits with 0xFF stuffing.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Put(uint32_t value, int n) {
    if (n == 0) return;
    buffer_ = (buffer_ << n) | (value & ((uint32_t{1} << n) - 1));
    bits_ += n;
    while (bits_ >= 8) {
      const auto byte = static_cast<uint8_t>(buffer_ >> (bits_ - 8));
      out_.push_back(byte);
      if (byte == 0xFF) out_.push_back(0x00);
      bits_ -= 8;
    }
  }

  // Pads the last byte with ones.
  void Finish() {
    if (bits_ > 0) Put(0x7F, 8 - bits_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

struct Component {
  int id = 0;
  int h = 1;
  int v = 1;
  int quant_table = 0;
  int width_in_blocks = 0;
  int height_in_blocks = 0;
  int padded_width = 0;  // blocks per row, up to whole MCUs of an interleaved scan
  int padded_height = 0;
  std::vector<int16_t> dc;
  // How many low bits of each coefficient are still to come, -1 before the
  // first scan that carries it: libjpeg's own record of the progression.
  std::array<int, kCoefficients> bits_to_come{};
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

class Walker {
 public:
  // With `ac_unused` empty, the walker makes the sequential copy of the DC
  // scans; otherwise the file without the AC scans of the components marked.
  Walker(std::span<const uint8_t> file, int64_t max_blocks, std::span<const bool> ac_unused)
      : file_(file), max_blocks_(max_blocks), ac_unused_(ac_unused) {}

  std::optional<std::vector<uint8_t>> Run() {
    if (file_.size() < 4 || file_[0] != 0xFF || file_[1] != 0xD8) return std::nullopt;
    header_.assign(file_.begin(), file_.begin() + 2);
    size_t pos = 2;
    for (;;) {
      // libjpeg warns about anything but a marker here.
      if (pos >= file_.size() || file_[pos] != 0xFF) return std::nullopt;
      while (pos < file_.size() && file_[pos] == 0xFF) ++pos;
      if (pos >= file_.size()) return std::nullopt;
      const uint8_t marker = file_[pos++];
      if (marker == kEoi) break;
      if (pos + 2 > file_.size()) return std::nullopt;
      const size_t length = Be16(&file_[pos]);
      if (length < 2 || pos + length > file_.size()) return std::nullopt;
      const std::span<const uint8_t> body = file_.subspan(pos + 2, length - 2);
      const size_t segment_start = pos - 2;
      bool ok = true;
      if (marker == kSof2) {
        ok = ReadFrame(body);
        if (ok) {
          header_.push_back(0xFF);
          header_.push_back(kSof1);
          header_.insert(header_.end(), file_.begin() + static_cast<ptrdiff_t>(pos),
                         file_.begin() + static_cast<ptrdiff_t>(pos + length));
        }
      } else if (marker == kDht) {
        ok = ReadTables(body);
      } else if (marker == kDqt) {
        ok = !scans_seen_ && ReadQuantTables(body);
        if (ok) Keep(segment_start, pos + length);
      } else if (marker == kDri) {
        ok = body.size() == 2;
        if (ok) restart_interval_ = Be16(body.data());
      } else if (marker == kSos) {
        size_t next = 0;
        if (!Scan(body, segment_start, pos + length, next)) return std::nullopt;
        pos = next;
        continue;
      } else if ((marker >= kApp0 && marker <= kApp15) || marker == kCom) {
        if (!scans_seen_) Keep(segment_start, pos + length);
      } else {
        // Every other frame type, arithmetic coding, DNL and the reserved
        // markers: libjpeg's to judge.
        ok = false;
      }
      if (!ok) return std::nullopt;
      pos += length;
    }
    if (components_.empty()) return std::nullopt;
    for (const Component& c : components_) {
      for (int bits : c.bits_to_come) {
        if (bits != 0) return std::nullopt;  // a scan is missing: libjpeg would smooth the blocks
      }
    }
    if (filtering()) {
      if (ac_unused_.size() != components_.size()) return std::nullopt;
      return Filtered(pos);
    }
    return Sequential();
  }

 private:
  void Keep(size_t from, size_t to) {
    header_.insert(header_.end(), file_.begin() + static_cast<ptrdiff_t>(from),
                   file_.begin() + static_cast<ptrdiff_t>(to));
  }

  bool ReadFrame(std::span<const uint8_t> body) {
    if (!components_.empty() || scans_seen_ || body.size() < 6) return false;
    if (body[0] != 8) return false;
    height_ = Be16(&body[1]);
    width_ = Be16(&body[3]);
    const int count = body[5];
    if (height_ == 0 || width_ == 0 || count < 1 || count > kMaxComponents) return false;
    if (body.size() != 6 + 3 * static_cast<size_t>(count)) return false;
    components_.resize(static_cast<size_t>(count));
    int blocks_in_mcu = 0;
    for (int i = 0; i < count; ++i) {
      Component& c = components_[static_cast<size_t>(i)];
      c.id = body[6 + 3 * i];
      c.h = body[7 + 3 * i] >> 4;
      c.v = body[7 + 3 * i] & 0x0F;
      c.quant_table = body[8 + 3 * i];
      if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant_table > 3) return false;
      for (int j = 0; j < i; ++j) {
        if (components_[static_cast<size_t>(j)].id == c.id) return false;
      }
      max_h_ = std::max(max_h_, c.h);
      max_v_ = std::max(max_v_, c.v);
      blocks_in_mcu += c.h * c.v;
      c.bits_to_come.fill(-1);
    }
    // The sequential copy interleaves every component in one scan.
    if (count > 1 && blocks_in_mcu > kMaxBlocksInMcu) return false;
    mcus_across_ = (width_ + 8 * max_h_ - 1) / (8 * max_h_);
    mcus_down_ = (height_ + 8 * max_v_ - 1) / (8 * max_v_);
    for (Component& c : components_) {
      c.width_in_blocks = static_cast<int>((static_cast<int64_t>(width_) * c.h + 8 * max_h_ - 1) / (8 * max_h_));
      c.height_in_blocks = static_cast<int>((static_cast<int64_t>(height_) * c.v + 8 * max_v_ - 1) / (8 * max_v_));
      c.padded_width = mcus_across_ * c.h;
      c.padded_height = mcus_down_ * c.v;
      const int64_t blocks = static_cast<int64_t>(c.padded_width) * c.padded_height;
      if (blocks > max_blocks_) return false;
    }
    if (filtering()) return true;
    for (Component& c : components_) {
      c.dc.assign(static_cast<size_t>(c.padded_width) * static_cast<size_t>(c.padded_height), 0);
    }
    return true;
  }

  bool ReadQuantTables(std::span<const uint8_t> body) {
    size_t at = 0;
    while (at < body.size()) {
      const int precision = body[at] >> 4;
      const int id = body[at] & 0x0F;
      if (precision > 1 || id > 3) return false;
      at += 1 + (precision == 0 ? 64 : 128);
      if (at > body.size()) return false;
      quant_defined_[static_cast<size_t>(id)] = true;
    }
    return true;
  }

  bool ReadTables(std::span<const uint8_t> body) {
    size_t at = 0;
    while (at < body.size()) {
      if (body.size() - at < 17) return false;
      const int table_class = body[at] >> 4;
      const int id = body[at] & 0x0F;
      if (table_class > 1 || id > 3) return false;
      int total = 0;
      for (int i = 1; i <= 16; ++i) total += body[at + static_cast<size_t>(i)];
      if (total > 256 || body.size() - at - 17 < static_cast<size_t>(total)) return false;
      HuffmanTable& table = (table_class == 0 ? dc_tables_ : ac_tables_)[static_cast<size_t>(id)];
      // libjpeg checks a table only when a scan uses it; so does this.
      if (!BuildTable(&body[at + 1], &body[at + 17], total, table_class == 0, table)) table.usable = false;
      table_defined_[static_cast<size_t>(table_class)][static_cast<size_t>(id)] = true;
      at += 17 + static_cast<size_t>(total);
    }
    return true;
  }

  // Reads a scan's header, checks its place in the progression as libjpeg
  // does, and decodes it when it carries DC coefficients or steps over it.
  // `next` becomes the position of the marker after it.
  bool Scan(std::span<const uint8_t> body, size_t scan_start, size_t data_start, size_t& next) {
    if (components_.empty() || body.empty()) return false;
    const int count = body[0];
    if (count < 1 || count > kMaxComponents || body.size() != 4 + 2 * static_cast<size_t>(count)) return false;
    std::array<int, kMaxComponents> in_scan{};
    std::array<int, kMaxComponents> dc_table{};
    std::array<int, kMaxComponents> ac_table{};
    int blocks_in_mcu = 0;
    for (int i = 0; i < count; ++i) {
      const int id = body[1 + 2 * i];
      int index = -1;
      for (size_t c = 0; c < components_.size(); ++c) {
        if (components_[c].id == id) index = static_cast<int>(c);
      }
      if (index < 0) return false;
      for (int j = 0; j < i; ++j) {
        if (in_scan[static_cast<size_t>(j)] == index) return false;
      }
      in_scan[static_cast<size_t>(i)] = index;
      dc_table[static_cast<size_t>(i)] = body[2 + 2 * i] >> 4;
      ac_table[static_cast<size_t>(i)] = body[2 + 2 * i] & 0x0F;
      if (dc_table[static_cast<size_t>(i)] > 3 || ac_table[static_cast<size_t>(i)] > 3) return false;
      const Component& c = components_[static_cast<size_t>(index)];
      if (!quant_defined_[static_cast<size_t>(c.quant_table)]) return false;
      blocks_in_mcu += c.h * c.v;
    }
    const int ss = body[1 + 2 * count];
    const int se = body[2 + 2 * count];
    const int ah = body[3 + 2 * count] >> 4;
    const int al = body[3 + 2 * count] & 0x0F;
    const bool dc_band = ss == 0;
    if (dc_band ? se != 0 : (ss > se || se >= kCoefficients || count != 1)) return false;
    if (ah != 0 && al != ah - 1) return false;
    if (al > 13) return false;
    if (count > 1 && blocks_in_mcu > kMaxBlocksInMcu) return false;
    for (int i = 0; i < count; ++i) {
      Component& c = components_[static_cast<size_t>(in_scan[static_cast<size_t>(i)])];
      if (!dc_band && c.bits_to_come[0] < 0) return false;
      for (int k = ss; k <= se; ++k) {
        const int expected = std::max(c.bits_to_come[static_cast<size_t>(k)], 0);
        if (ah != expected) return false;
        c.bits_to_come[static_cast<size_t>(k)] = al;
      }
      // The tables libjpeg builds for this scan must be sound.
      if (dc_band && ah == 0) {
        const auto t = static_cast<size_t>(dc_table[static_cast<size_t>(i)]);
        if (!table_defined_[0][t] || !dc_tables_[t].usable) return false;
      } else if (!dc_band) {
        const auto t = static_cast<size_t>(ac_table[static_cast<size_t>(i)]);
        if (!table_defined_[1][t] || !ac_tables_[t].usable) return false;
      }
    }
    scans_seen_ = true;
    if (filtering()) {
      if (!SkipScan(data_start, next)) return false;
      const auto index = static_cast<size_t>(in_scan[0]);
      if (!dc_band && index < ac_unused_.size() && ac_unused_[index]) left_out_.emplace_back(scan_start, next);
      return true;
    }
    if (!dc_band) return SkipScan(data_start, next);
    return DecodeDcScan(std::span(in_scan).first(static_cast<size_t>(count)),
                        std::span(dc_table).first(static_cast<size_t>(count)), ah, al, data_start, next);
  }

  // Finds the marker that ends a scan without decoding it: restart markers
  // and stuffed bytes are part of the scan.
  bool SkipScan(size_t pos, size_t& next) const {
    const uint8_t* data = file_.data();
    const size_t size = file_.size();
    while (pos < size) {
      const void* hit = std::memchr(data + pos, 0xFF, size - pos);
      if (hit == nullptr) return false;
      pos = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
      if (pos + 1 >= size) return false;
      const uint8_t after = data[pos + 1];
      if (after == 0x00 || (after >= kRst0 && after <= kRst7)) {
        pos += 2;
      } else if (after == 0xFF) {
        ++pos;
      } else {
        next = pos;
        return true;
      }
    }
    return false;
  }

  bool DecodeDcScan(std::span<const int> in_scan, std::span<const int> dc_table, int ah, int al, size_t data_start,
                    size_t& next) {
    BitReader reader(file_, data_start);
    std::array<int, kMaxComponents> predictor{};
    const bool interleaved = in_scan.size() > 1;
    const Component& only = components_[static_cast<size_t>(in_scan[0])];
    const int across = interleaved ? mcus_across_ : only.width_in_blocks;
    const int down = interleaved ? mcus_down_ : only.height_in_blocks;
    const int64_t mcus = static_cast<int64_t>(across) * down;
    int restarts = 0;

    auto block = [&](size_t slot, Component& c, size_t index) {
      int16_t& value = c.dc[index];
      if (ah != 0) {
        uint32_t bit = 0;
        if (!reader.Bits(1, bit)) return false;
        if (bit != 0) value = static_cast<int16_t>(value | (1 << al));
        return true;
      }
      int category = 0;
      if (!reader.Symbol(dc_tables_[static_cast<size_t>(dc_table[slot])], category)) return false;
      if (category > 11) return false;
      int diff = 0;
      if (category > 0) {
        uint32_t raw = 0;
        if (!reader.Bits(category, raw)) return false;
        diff = static_cast<int>(raw);
        if (diff < (1 << (category - 1))) diff -= (1 << category) - 1;
      }
      int& last = predictor[slot];
      last += diff;
      if (std::abs(last) > kMaxDc || (static_cast<int64_t>(std::abs(last)) << al) > kMaxDc) return false;
      value = static_cast<int16_t>(last * (1 << al));
      return true;
    };

    for (int64_t mcu = 0; mcu < mcus; ++mcu) {
      if (restart_interval_ != 0 && mcu != 0 && mcu % restart_interval_ == 0) {
        size_t marker = 0;
        if (!reader.AtMarker(marker) || marker + 1 >= file_.size()) return false;
        if (file_[marker + 1] != kRst0 + (restarts & 7)) return false;
        ++restarts;
        reader.Restart();
        predictor.fill(0);
      }
      const int mx = static_cast<int>(mcu % across);
      const int my = static_cast<int>(mcu / across);
      if (!interleaved) {
        Component& c = components_[static_cast<size_t>(in_scan[0])];
        if (!block(0, c, static_cast<size_t>(my) * static_cast<size_t>(c.padded_width) + static_cast<size_t>(mx))) {
          return false;
        }
        continue;
      }
      for (size_t slot = 0; slot < in_scan.size(); ++slot) {
        Component& c = components_[static_cast<size_t>(in_scan[slot])];
        for (int by = 0; by < c.v; ++by) {
          const size_t row = static_cast<size_t>(my * c.v + by) * static_cast<size_t>(c.padded_width);
          for (int bx = 0; bx < c.h; ++bx) {
            if (!block(slot, c, row + static_cast<size_t>(mx * c.h + bx))) return false;
          }
        }
      }
    }
    return reader.AtMarker(next) && next + 1 < file_.size();
  }

  bool filtering() const { return !ac_unused_.empty(); }

  // The file up to its EOI, which ends at `end`, without the scans left out.
  std::vector<uint8_t> Filtered(size_t end) const {
    std::vector<uint8_t> out;
    size_t kept_bytes = end;
    for (const auto& [from, to] : left_out_) kept_bytes -= to - from;
    out.reserve(kept_bytes);
    size_t at = 0;
    for (const auto& [from, to] : left_out_) {
      out.insert(out.end(), file_.begin() + static_cast<ptrdiff_t>(at), file_.begin() + static_cast<ptrdiff_t>(from));
      at = to;
    }
    out.insert(out.end(), file_.begin() + static_cast<ptrdiff_t>(at), file_.begin() + static_cast<ptrdiff_t>(end));
    return out;
  }

  // The sequential copy: the header up to the first scan with the frame
  // marked sequential, two Huffman tables that hold every DC difference and
  // an end-of-block, and one scan of DC coefficients.
  std::vector<uint8_t> Sequential() const {
    std::vector<uint8_t> out = header_;
    size_t blocks = 0;
    for (const Component& c : components_) blocks += c.dc.size();
    out.reserve(out.size() + 128 + blocks * 2);
    // DC: categories 0 to 14 in four bits, 15 in five; AC: end-of-block in one.
    const uint8_t tables[] = {0xFF, kDht, 0x00, 53,  // length
                              0x00, 0, 0, 0, 15, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                              0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0x00};
    out.insert(out.end(), std::begin(tables), std::end(tables));
    const auto count = static_cast<uint8_t>(components_.size());
    out.insert(out.end(), {0xFF, kSos, 0x00, static_cast<uint8_t>(6 + 2 * count), count});
    for (const Component& c : components_) out.insert(out.end(), {static_cast<uint8_t>(c.id), 0x00});
    out.insert(out.end(), {0x00, 63, 0x00});

    BitWriter writer(out);
    std::array<int, kMaxComponents> last{};
    auto put_block = [&](size_t slot, int value) {
      const int diff = value - last[slot];
      last[slot] = value;
      const int magnitude = std::abs(diff);
      int category = 0;
      while ((magnitude >> category) != 0) ++category;
      if (category < 15) {
        writer.Put(static_cast<uint32_t>(category), 4);
      } else {
        writer.Put(0x1E, 5);
      }
      writer.Put(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), category);
      writer.Put(0, 1);  // end of block
    };
    if (components_.size() == 1) {
      const Component& c = components_[0];
      for (int y = 0; y < c.height_in_blocks; ++y) {
        for (int x = 0; x < c.width_in_blocks; ++x) {
          put_block(0, c.dc[static_cast<size_t>(y) * static_cast<size_t>(c.padded_width) + static_cast<size_t>(x)]);
        }
      }
    } else {
      for (int my = 0; my < mcus_down_; ++my) {
        for (int mx = 0; mx < mcus_across_; ++mx) {
          for (size_t slot = 0; slot < components_.size(); ++slot) {
            const Component& c = components_[slot];
            for (int by = 0; by < c.v; ++by) {
              const size_t row = static_cast<size_t>(my * c.v + by) * static_cast<size_t>(c.padded_width);
              for (int bx = 0; bx < c.h; ++bx) put_block(slot, c.dc[row + static_cast<size_t>(mx * c.h + bx)]);
            }
          }
        }
      }
    }
    writer.Finish();
    out.insert(out.end(), {0xFF, kEoi});
    return out;
  }

  std::span<const uint8_t> file_;
  int64_t max_blocks_;
  std::span<const bool> ac_unused_;
  std::vector<std::pair<size_t, size_t>> left_out_;  // scans, from their SOS marker to the next marker
  std::vector<uint8_t> header_;
  std::vector<Component> components_;
  int width_ = 0;
  int height_ = 0;
  int max_h_ = 1;
  int max_v_ = 1;
  int mcus_across_ = 0;
  int mcus_down_ = 0;
  int restart_interval_ = 0;
  bool scans_seen_ = false;
  std::array<bool, 4> quant_defined_{};
  std::array<std::array<bool, 4>, 2> table_defined_{};
  std::array<HuffmanTable, 4> dc_tables_{};
  std::array<HuffmanTable, 4> ac_tables_{};
};

}  // namespace

std::optional<std::vector<uint8_t>> SequentialFromDcScans(std::span<const uint8_t> file, int64_t max_blocks) {
  return Walker(file, max_blocks, {}).Run();
}

std::optional<std::vector<uint8_t>> WithoutAcScans(std::span<const uint8_t> file, int64_t max_blocks,
                                                   std::span<const bool> ac_unused) {
  if (ac_unused.empty()) return std::nullopt;
  return Walker(file, max_blocks, ac_unused).Run();
}

}  // namespace thumbs
