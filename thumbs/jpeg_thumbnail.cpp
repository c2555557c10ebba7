#include "thumbs/jpeg_thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "thumbs/colour.h"
#include "thumbs/exif_orientation.h"
#include "thumbs/progressive_scans.h"
#include "thumbs/resample.h"
#include "thumbs/safe_load.h"

namespace thumbs {
namespace {

// libjpeg reports an error by calling back, and the callback cannot return.
// Every call into libjpeg therefore runs under setjmp, and every callback
// that gives up jumps back there. Only libjpeg's frames and functions
// without C++ objects that need destroying lie in between: all state lives
// in the Reader or Writer, none in the frames a jump leaves.

constexpr size_t kReadChunk = 256 * 1024;
constexpr size_t kFirstRead = 4 * 1024;
// Thumbnails are a few kilobytes; the encoder hands them over in pieces this big.
constexpr size_t kWriteChunk = 16 * 1024;
// libjpeg's tables and buffers beside the rows it holds.
constexpr int64_t kDecoderBytes = 2 * 1024 * 1024;
// The same quality as the general road's JPEG thumbnails.
constexpr int kThumbnailQuality = 85;
// A progressive file is read whole to pick out the scans it needs; a larger
// one takes the usual decode.
constexpr off_t kMaxDcScanFileBytes = 256 * 1024 * 1024;

std::atomic<bool> fewer_scans_road{true};

// How a step of the road ended.
enum class Outcome { kDone, kNotOurs, kOutOfTime, kDamaged };

struct Reader {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool created = false;
  bool out_of_time = false;
  std::string damage;  // libjpeg's words for missing or corrupt data
  int fd = -1;
  std::unique_ptr<JOCTET[]> chunk = std::make_unique<JOCTET[]>(kReadChunk);
  size_t first_read = 0;  // bytes read by the signature check, still in `chunk`
  TimeBudget* budget = nullptr;
  int box = 0;
  int orientation = 1;
  bool cmyk = false;
  bool inverted = false;  // Adobe's CMYK: 0 is full ink
  std::string icc;        // the picture's ICC profile, if it has one
  Pixels decoded;
  bool fewer_scans_allowed = true;
  bool reads_fewer_scans = false;  // libjpeg reads `fewer_scans`, not the file
  std::vector<uint8_t> fewer_scans;

  ~Reader() {
    if (created) jpeg_destroy_decompress(&cinfo);
    if (fd >= 0) ::close(fd);
  }
};

Reader& ReaderOf(j_common_ptr cinfo) { return *static_cast<Reader*>(cinfo->client_data); }

// An error: the general road reads the picture and words the reason.
[[noreturn]] void GiveUp(j_common_ptr cinfo) { std::longjmp(ReaderOf(cinfo).jump, 1); }

// libjpeg's warnings that say the picture's data is missing or corrupt.
// libjpeg goes on after them and fills what it lost with grey, so a
// thumbnail would hide the damage: the picture fails, in libjpeg's words.
// Extra bytes before the end-of-image marker come after the last pixel and
// leave the picture whole; the other warnings are about metadata.
bool IsDamage(const jpeg_error_mgr& errors) {
  switch (errors.msg_code) {
    case JWRN_EXTRANEOUS_DATA:
      return errors.msg_parm.i[1] != 0xD9;
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_TOO_MUCH_DATA:
      return true;
    default:
      return false;
  }
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || !IsDamage(*cinfo->err)) return;
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  ReaderOf(cinfo).damage = text;
  GiveUp(cinfo);
}
void Silent(j_common_ptr) {}

void CheckBudget(j_common_ptr cinfo) {
  Reader& reader = ReaderOf(cinfo);
  if (reader.budget->SpentNow()) {
    reader.out_of_time = true;
    GiveUp(cinfo);
  }
}

ssize_t ReadSome(int fd, JOCTET* into, size_t length) {
  ssize_t n;
  do {
    n = ::read(fd, into, length);
  } while (n < 0 && errno == EINTR);
  return n;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  Reader& reader = ReaderOf(reinterpret_cast<j_common_ptr>(cinfo));
  const ssize_t n = ReadSome(reader.fd, reader.chunk.get(), kReadChunk);
  if (n < 0) {
    reader.damage = std::string("cannot read it: ") + std::strerror(errno);
    GiveUp(reinterpret_cast<j_common_ptr>(cinfo));
  }
  // The file ends before the picture does: libjpeg's own warning says so.
  if (n == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    GiveUp(reinterpret_cast<j_common_ptr>(cinfo));
  }
  cinfo->src->next_input_byte = reader.chunk.get();
  cinfo->src->bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto left = static_cast<size_t>(count);
  while (left > cinfo->src->bytes_in_buffer) {
    left -= cinfo->src->bytes_in_buffer;
    cinfo->src->fill_input_buffer(cinfo);
  }
  cinfo->src->next_input_byte += left;
  cinfo->src->bytes_in_buffer -= left;
}

// The smaller file made from a progressive one is in memory whole, up to its EOI.
boolean NoMoreInput(j_decompress_ptr cinfo) { GiveUp(reinterpret_cast<j_common_ptr>(cinfo)); }

// libjpeg's DCT scaling, as the general road picks it: the largest of 1/8,
// 1/4 and 1/2 that leaves at least a factor of two to the filter.
int ScaleDenominator(int width, int height, int box) {
  const double shrink = std::max(static_cast<double>(width) / box, static_cast<double>(height) / box);
  if (shrink >= 16) return 8;
  if (shrink >= 8) return 4;
  if (shrink >= 4) return 2;
  return 1;
}

// The orientation in the first EXIF block among the saved markers.
int Orientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1) continue;
    const std::string_view body(reinterpret_cast<const char*>(marker->data), marker->data_length);
    if (body.substr(0, 6) == std::string_view("Exif\0\0", 6)) return ExifOrientation(body);
  }
  return 1;
}

// Reads the whole file and makes in `r.fewer_scans` the sequential copy of its
// DC scans, or when some components need their AC coefficients, the file
// without the AC scans of the others. Calls nothing that jumps: the file's
// bytes must be freed.
bool ReadFewerScans(Reader& r, std::span<const bool> ac_unused, bool all_unused) {
  struct stat st {};
  if (::fstat(r.fd, &st) != 0 || st.st_size <= 0 || st.st_size > kMaxDcScanFileBytes) return false;
  const auto size = static_cast<size_t>(st.st_size);
  const std::unique_ptr<uint8_t[]> file(new uint8_t[size]);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pread(r.fd, file.get() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  const std::span<const uint8_t> bytes(file.get(), size);
  constexpr int64_t kMaxBlocks = kMaxPicturePixels / 64 + 1;
  std::optional<std::vector<uint8_t>> smaller =
      all_unused ? SequentialFromDcScans(bytes, kMaxBlocks) : WithoutAcScans(bytes, kMaxBlocks, ac_unused);
  if (!smaller) return false;
  r.fewer_scans = std::move(*smaller);
  return true;
}

// At 1/8 scale a progressive picture needs the AC coefficients only of the
// components that libjpeg scales up through a larger IDCT (the chroma of
// 4:2:0); for the others (every component of 4:4:4, 4:2:2 and grey) the DC
// coefficients make the pixels. libjpeg then reads the smaller file that
// thumbs/progressive_scans.h makes instead of the picture's own. False
// leaves the picture to libjpeg as it is. libjpeg may jump out of here.
bool SwitchToFewerScans(Reader& r) {
  jpeg_decompress_struct& cinfo = r.cinfo;
  if (!r.fewer_scans_allowed || !fewer_scans_road || !cinfo.progressive_mode || cinfo.arith_code) return false;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(ScaleDenominator(cinfo.image_width, cinfo.image_height, r.box));
  if (cinfo.scale_denom != 8 || cinfo.num_components > MAX_COMPONENTS) return false;
  jpeg_calc_output_dimensions(&cinfo);
  bool ac_unused[MAX_COMPONENTS] = {};
  int unused = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    ac_unused[i] = cinfo.comp_info[i].DCT_scaled_size == 1;
    unused += ac_unused[i] ? 1 : 0;
  }
  if (unused == 0) return false;
  const bool all_unused = unused == cinfo.num_components;
  const bool found =
      ReadFewerScans(r, std::span<const bool>(ac_unused, static_cast<size_t>(cinfo.num_components)), all_unused);
  CheckBudget(reinterpret_cast<j_common_ptr>(&cinfo));
  if (!found) return false;
  r.reads_fewer_scans = true;
  const J_COLOR_SPACE out_color_space = cinfo.out_color_space;
  jpeg_abort_decompress(&cinfo);
  r.source.next_input_byte = r.fewer_scans.data();
  r.source.bytes_in_buffer = r.fewer_scans.size();
  r.source.fill_input_buffer = NoMoreInput;
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = out_color_space;
  cinfo.do_block_smoothing = FALSE;
  return true;
}

// Reads the header, checks it against the limits of safe loading and decodes
// the pixels at the reduced scale. libjpeg may jump out of any call here.
Outcome DecodeScaled(Reader& r) {
  jpeg_decompress_struct& cinfo = r.cinfo;
  cinfo.client_data = &r;
  jpeg_create_decompress(&cinfo);
  r.created = true;
  cinfo.src = &r.source;
  r.source.init_source = InitSource;
  r.source.fill_input_buffer = FillInput;
  r.source.skip_input_data = SkipInput;
  r.source.resync_to_restart = jpeg_resync_to_restart;
  r.source.term_source = TermSource;
  r.source.next_input_byte = r.chunk.get();
  r.source.bytes_in_buffer = r.first_read;
  r.progress.progress_monitor = CheckBudget;
  cinfo.progress = &r.progress;
  // No more memory than a whole-picture decode may have; libjpeg has no disk
  // to spill to, so beyond it the decode fails instead of growing.
  cinfo.mem->max_memory_to_use = kMaxWholeDecodeBytes;
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);

  const int64_t width = cinfo.image_width;
  const int64_t height = cinfo.image_height;
  if (width <= 0 || height <= 0 || width * height > kMaxPicturePixels) return Outcome::kNotOurs;
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1) {
    cinfo.out_color_space = JCS_GRAYSCALE;
  } else if ((cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
             cinfo.num_components == 3) {
    cinfo.out_color_space = JCS_RGB;
  } else if ((cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) &&
             cinfo.num_components == 4) {
    cinfo.out_color_space = JCS_CMYK;
    r.cmyk = true;
    r.inverted = cinfo.saw_Adobe_marker;
  } else {
    return Outcome::kNotOurs;
  }
  JOCTET* icc = nullptr;
  unsigned int icc_length = 0;
  if (jpeg_read_icc_profile(&cinfo, &icc, &icc_length)) {
    r.icc.assign(reinterpret_cast<const char*>(icc), icc_length);
    std::free(icc);
  }
  SwitchToFewerScans(r);
  r.orientation = Orientation(cinfo);
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(ScaleDenominator(cinfo.image_width, cinfo.image_height, r.box));
  jpeg_calc_output_dimensions(&cinfo);
  // The memory of the decode: a progressive picture's coefficients, the
  // decoded picture at its reduced scale, libjpeg's rows of blocks.
  int64_t need = int64_t{cinfo.output_width} * cinfo.output_height * cinfo.out_color_components +
                 width * cinfo.num_components * 16 * 4 + kDecoderBytes;
  if (cinfo.progressive_mode) {
    for (int i = 0; i < cinfo.num_components; ++i) {
      need += int64_t{cinfo.comp_info[i].width_in_blocks} * cinfo.comp_info[i].height_in_blocks * DCTSIZE2 *
              static_cast<int64_t>(sizeof(JCOEF));
    }
  }
  if (need > kMaxWholeDecodeBytes || !r.budget->ClaimMemory(need)) return Outcome::kNotOurs;
  jpeg_start_decompress(&cinfo);

  r.decoded.width = static_cast<int>(cinfo.output_width);
  r.decoded.height = static_cast<int>(cinfo.output_height);
  r.decoded.channels = cinfo.output_components;
  const size_t stride = static_cast<size_t>(r.decoded.width) * r.decoded.channels;
  r.decoded.data.resize(stride * r.decoded.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = r.decoded.data.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return Outcome::kDone;
}

Outcome Guarded(Reader& r) {
  if (setjmp(r.jump) != 0) {
    if (r.out_of_time) return Outcome::kOutOfTime;
    return r.damage.empty() ? Outcome::kNotOurs : Outcome::kDamaged;
  }
  return DecodeScaled(r);
}

// Opens the picture and reads its first chunk; only a regular file that
// starts like a JPEG goes on.
bool OpenJpeg(Reader& r, const std::string& picture) {
  r.fd = ::open(picture.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (r.fd < 0) return false;
  struct stat st {};
  if (::fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A small first read: most files that are not JPEGs go no further.
  const ssize_t n = ReadSome(r.fd, r.chunk.get(), kFirstRead);
  if (n < 3) return false;
  r.first_read = static_cast<size_t>(n);
  const JOCTET* head = r.chunk.get();
  return head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

struct Writer {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_destination_mgr destination{};
  std::jmp_buf jump{};
  bool created = false;
  JOCTET chunk[kWriteChunk];
  std::string bytes;

  ~Writer() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

Writer& WriterOf(j_compress_ptr cinfo) { return *static_cast<Writer*>(cinfo->client_data); }

[[noreturn]] void WriterGivesUp(j_common_ptr cinfo) {
  std::longjmp(static_cast<Writer*>(cinfo->client_data)->jump, 1);
}

void InitDestination(j_compress_ptr cinfo) {
  Writer& writer = WriterOf(cinfo);
  cinfo->dest->next_output_byte = writer.chunk;
  cinfo->dest->free_in_buffer = kWriteChunk;
}

boolean EmptyOutput(j_compress_ptr cinfo) {
  Writer& writer = WriterOf(cinfo);
  writer.bytes.append(reinterpret_cast<const char*>(writer.chunk), kWriteChunk);
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  Writer& writer = WriterOf(cinfo);
  writer.bytes.append(reinterpret_cast<const char*>(writer.chunk), kWriteChunk - cinfo->dest->free_in_buffer);
}

// Encodes the thumbnail as a plain JPEG with no metadata. libjpeg may jump
// out of any call here.
void EncodeJpeg(Writer& w, const Pixels& thumbnail) {
  jpeg_compress_struct& cinfo = w.cinfo;
  cinfo.client_data = &w;
  jpeg_create_compress(&cinfo);
  w.created = true;
  cinfo.dest = &w.destination;
  w.destination.init_destination = InitDestination;
  w.destination.empty_output_buffer = EmptyOutput;
  w.destination.term_destination = TermDestination;
  cinfo.image_width = static_cast<JDIMENSION>(thumbnail.width);
  cinfo.image_height = static_cast<JDIMENSION>(thumbnail.height);
  cinfo.input_components = thumbnail.channels;
  cinfo.in_color_space = thumbnail.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kThumbnailQuality, TRUE);
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(thumbnail.width) * thumbnail.channels;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg does not write through the row; its interface is older than const.
    auto row = const_cast<JSAMPROW>(thumbnail.data.data() + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
}

bool GuardedEncode(Writer& w, const Pixels& thumbnail) {
  if (setjmp(w.jump) != 0) return false;
  EncodeJpeg(w, thumbnail);
  return true;
}

}  // namespace

void UseFewerScansForTesting(bool on) { fewer_scans_road = on; }

std::optional<base::Expected<std::string>> MakeJpegThumbnail(const std::string& picture, int box,
                                                             TimeBudget& budget) {
  if (box <= 0) return std::nullopt;
  std::unique_ptr<Reader> reader;
  Outcome outcome = Outcome::kNotOurs;
  // Should libjpeg refuse the smaller file made from a progressive one, the
  // file itself gets the last word.
  for (const bool fewer_scans_allowed : {true, false}) {
    reader = std::make_unique<Reader>();
    reader->cinfo.err = jpeg_std_error(&reader->errors);
    reader->errors.error_exit = GiveUp;
    reader->errors.emit_message = OnMessage;
    reader->errors.output_message = Silent;
    reader->budget = &budget;
    reader->box = box;
    reader->fewer_scans_allowed = fewer_scans_allowed;
    if (!OpenJpeg(*reader, picture)) return std::nullopt;
    outcome = Guarded(*reader);
    if (outcome != Outcome::kNotOurs || !reader->reads_fewer_scans) break;
  }
  switch (outcome) {
    case Outcome::kDone:
      break;
    case Outcome::kNotOurs:
      return std::nullopt;
    case Outcome::kOutOfTime:
      return PictureError(picture, budget.Reason());
    case Outcome::kDamaged:
      return PictureError(picture, reader->damage);
  }
  Pixels decoded = std::move(reader->decoded);
  const int orientation = reader->orientation;
  const bool cmyk = reader->cmyk;
  const std::string icc = std::move(reader->icc);
  // CMYK becomes sRGB before the shrink, which would take its fourth
  // channel for alpha; the decode at the reduced scale keeps it small.
  if (cmyk) {
    if (reader->inverted) {
      for (uint8_t& ink : decoded.data) ink = static_cast<uint8_t>(255 - ink);
    }
    auto srgb = PixelsToSrgb(decoded, true, icc);
    if (!srgb) return PictureError(picture, srgb.error().message);
    decoded = std::move(*srgb);
  }
  // The size comes from the picture's own, not from the decoded one, whose
  // last row and column of blocks may be partial.
  const auto [width, height] =
      FitInBox(static_cast<int>(reader->cinfo.image_width), static_cast<int>(reader->cinfo.image_height), box);
  reader.reset();

  Pixels thumbnail = Orient(Shrink(decoded, width, height), orientation);
  // Colours in another profile become sRGB on the small picture, where it costs little.
  if (!cmyk && thumbnail.channels == 3 && IsRgbProfile(icc) && !IsSrgbProfile(icc)) {
    auto srgb = PixelsToSrgb(thumbnail, false, icc);
    if (!srgb) return PictureError(picture, srgb.error().message);
    thumbnail = std::move(*srgb);
  }

  auto writer = std::make_unique<Writer>();
  writer->cinfo.err = jpeg_std_error(&writer->errors);
  writer->errors.error_exit = WriterGivesUp;
  writer->errors.output_message = Silent;
  if (!GuardedEncode(*writer, thumbnail)) return std::nullopt;
  return std::move(writer->bytes);
}

}  // namespace thumbs
