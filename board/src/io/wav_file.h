/* Reading a WAV file's header for playback. The RIFF walk and its checks
 * stand apart from the playback so what a playable file is can be read and
 * changed without the device and the send thread around it. */
#ifndef ZEL_WAV_FILE_H
#define ZEL_WAV_FILE_H

#include <stdint.h>
#include <sys/types.h>

#include "ao_internal.h"

/* Opens `path` for playback: "fmt " and "data" are found wherever they are
 * among the chunks; only 16-bit PCM with 1 or 2 channels and non-zero rates
 * plays. Fills the canonical header, the data offset and size, and leaves
 * the descriptor at the start of the data. -1 after a printed reason. */
int zel_wav_open(const char* path, zel_wav_header_t* header, off_t* data_offset, uint32_t* data_size);

#endif
