#pragma once

// Broken and hostile picture files, made byte by byte in the tests.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vips/vips8>

namespace testing_support {

inline void PutBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
inline void PutLe16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
inline void PutBe16(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
  std::string chunk;
  PutBe32(chunk, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  chunk += body;
  PutBe32(chunk, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
  return chunk;
}

// A PNG whose header declares `width` x `height` and whose data is `rows`
// rows of zeros (each with its filter byte), deflated: with rows == height it
// is a real deflate bomb.
inline std::string ZeroPng(uint32_t width, uint32_t height, int bit_depth, int color_type,
                           uint32_t rows, int interlace = 0) {
  const int channels = color_type == 2 ? 3 : color_type == 6 ? 4 : 1;
  const uint64_t row_bytes = 1 + (static_cast<uint64_t>(width) * channels * bit_depth + 7) / 8;
  std::string ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr += static_cast<char>(bit_depth);
  ihdr += static_cast<char>(color_type);
  ihdr += '\0';
  ihdr += '\0';
  ihdr += static_cast<char>(interlace);

  z_stream z{};
  deflateInit(&z, 9);
  std::vector<unsigned char> zero_row(row_bytes, 0), out(1 << 16);
  std::string idat;
  for (uint32_t r = 0; r <= rows; ++r) {
    const bool last = r == rows;
    z.next_in = zero_row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row_bytes);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0 || (last && z.avail_in > 0));
  }
  deflateEnd(&z);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) +
         PngChunk("IEND", "");
}

// A 24-bit BMP with a gradient.
inline std::string BmpBytes(int width, int height) {
  const int row = (width * 3 + 3) / 4 * 4;
  std::string pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels += static_cast<char>(x * 4);
      pixels += static_cast<char>(y * 4);
      pixels += static_cast<char>(128);
    }
    pixels.append(static_cast<size_t>(row - width * 3), '\0');
  }
  std::string out = "BM";
  PutLe32(out, static_cast<uint32_t>(54 + pixels.size()));
  PutLe32(out, 0);
  PutLe32(out, 54);
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(width));
  PutLe32(out, static_cast<uint32_t>(height));
  PutLe16(out, 1);
  PutLe16(out, 24);
  PutLe32(out, 0);
  PutLe32(out, static_cast<uint32_t>(pixels.size()));
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  return out + pixels;
}

// A 24-bit PCX (three planes, run-length coded one byte per run).
inline std::string PcxBytes(int width, int height) {
  const int bytes_per_line = (width + 1) / 2 * 2;
  std::string out;
  out += '\x0A';
  out += '\x05';
  out += '\x01';
  out += '\x08';
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, static_cast<uint32_t>(width - 1));
  PutLe16(out, static_cast<uint32_t>(height - 1));
  PutLe16(out, 72);
  PutLe16(out, 72);
  out.append(48, '\0');
  out += '\0';
  out += '\x03';
  PutLe16(out, static_cast<uint32_t>(bytes_per_line));
  PutLe16(out, 1);
  out.append(128 - out.size(), '\0');
  for (int y = 0; y < height; ++y) {
    for (int plane = 0; plane < 3; ++plane) {
      for (int x = 0; x < bytes_per_line; ++x) {
        out += '\xC1';
        out += static_cast<char>(plane == 0 ? x * 4 : plane == 1 ? y * 4 : 128);
      }
    }
  }
  return out;
}

// An uncompressed 24-bit TGA.
inline std::string TgaBytes(int width, int height) {
  std::string out(12, '\0');
  out[2] = 2;
  PutLe16(out, static_cast<uint32_t>(width));
  PutLe16(out, static_cast<uint32_t>(height));
  out += '\x18';
  out += '\0';
  for (int i = 0; i < width * height; ++i) out += "\x40\x80\xC0";
  return out;
}

// An SGI picture: a format ImageMagick knows by its first bytes and that the
// shipped policy does not let it read.
inline std::string SgiBytes(int width, int height) {
  std::string out;
  PutBe16(out, 474);
  out += '\0';  // verbatim
  out += '\x01';
  PutBe16(out, 3);
  PutBe16(out, static_cast<uint32_t>(width));
  PutBe16(out, static_cast<uint32_t>(height));
  PutBe16(out, 3);
  PutBe32(out, 0);
  PutBe32(out, 255);
  out.append(512 - out.size(), '\0');
  out.append(static_cast<size_t>(width * height * 3), '\x60');
  return out;
}

// A JPEG of noise, which does not compress away, so that cutting it leaves a
// valid header and part of the picture.
inline std::string NoiseJpeg(int width, int height, bool progressive = false) {
  vips::VImage noise = vips::VImage::gaussnoise(width, height).cast(VIPS_FORMAT_UCHAR);
  noise = noise.bandjoin(noise).bandjoin(noise);
  void* buffer = nullptr;
  size_t length = 0;
  noise.write_to_buffer(".jpg", &buffer, &length,
                        vips::VImage::option()->set("interlace", progressive)->set("Q", 90));
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// Rewrites the size in a JPEG's frame header (SOF0 or SOF2).
inline std::string WithJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == '\xFF' && (jpeg[i + 1] == '\xC0' || jpeg[i + 1] == '\xC2')) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

// Peak memory of a command, in bytes, with its exit status.
struct CommandPeak {
  int status = -1;
  int64_t max_rss_bytes = 0;
};
inline CommandPeak RunMeasured(const std::vector<std::string>& argv, const std::string& err_path = "/dev/null") {
  CommandPeak result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(null_fd, 1);
    ::dup2(err_fd, 2);
    ::execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.max_rss_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  return result;
}

}  // namespace testing_support
