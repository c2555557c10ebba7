/* The floor for JPEG thumbnails: libjpeg-turbo decodes every file at 1/8
 * scale (every scan of a progressive file) into memory and throws the
 * pixels away, in one process with one thread per core taking files from a
 * shared list.
 *
 *   jpeg_floor THREADS FILE...
 */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

static char** files;
static int file_count;
static atomic_int next_file;

static void* Work(void* unused) {
  (void)unused;
  JSAMPLE* row = NULL;
  size_t row_size = 0;
  for (;;) {
    const int i = atomic_fetch_add(&next_file, 1);
    if (i >= file_count) break;
    FILE* in = fopen(files[i], "rb");
    if (!in) {
      perror(files[i]);
      continue;
    }
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    const size_t need = (size_t)cinfo.output_width * cinfo.output_components;
    if (need > row_size) {
      free(row);
      row = malloc(need);
      row_size = need;
    }
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, &row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(in);
  }
  free(row);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s THREADS FILE...\n", argv[0]);
    return 2;
  }
  const int threads = atoi(argv[1]);
  files = argv + 2;
  file_count = argc - 2;
  pthread_t workers[64];
  const int n = threads < 1 ? 1 : threads > 64 ? 64 : threads;
  for (int t = 0; t < n; ++t) pthread_create(&workers[t], NULL, Work, NULL);
  for (int t = 0; t < n; ++t) pthread_join(workers[t], NULL);
  return 0;
}
