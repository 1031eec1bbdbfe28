/* Internals of the audio-out module that tests reach. */
#ifndef ZEL_AO_INTERNAL_H
#define ZEL_AO_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "board_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The canonical 44-byte WAV header, little-endian. */
typedef struct {
    char riff[4];
    uint32_t riff_size;
    char wave[4];
    char fmt[4];
    uint32_t fmt_size;
    uint16_t format_tag;
    int16_t channels;
    uint32_t sample_rate;
    uint32_t byte_rate;
    uint16_t block_align;
    uint16_t bits_per_sample;
    char data[4];
    uint32_t data_size;
} zel_wav_header_t;

/* Fills a header for recorded data: encoding 0 (tag 6, 8 bits), 1 (tag 7,
 * 8 bits), 2-5 (tag 69, that many bits), 6 (tag 1, 16 bits). 0, or -1 with
 * "eAencType error:%d" for another encoding. */
ZEL_BOARD_INTERNAL int addWaveHeader(zel_wav_header_t* header, int encoding, int stereo, uint32_t rate,
                                     uint32_t data_size);

/* The two file names of recorded channel `chn` (see wav_file.c). */
typedef struct {
    int input;      /* 0 Amic, 1 Dmic, 2 I2SRx, 3 LineIn */
    uint32_t rate;  /* Hz */
    int sound;      /* 0 mono, 1 stereo, 2 queue */
    uint32_t vqe_work_rate; /* Hz; 0: off */
    uint32_t resample_rate; /* Hz; 0: off */
    int aec, bf, hpf, anr, agc, eq;
    int codec;      /* 0 none, 1 G711a, 2 G711u, 3 G726 */
    int g726_bits;  /* 16, 24, 32 or 40 */
} zel_ao_name_opts_t;
ZEL_BOARD_INTERNAL void createOutputFileName(const char* dir, int chn, const zel_ao_name_opts_t* o, char* first,
                                             char* second, size_t size);

/* The private memory pool of the audio-out device (no caller in the
 * library). 0 or 1. */
ZEL_BOARD_INTERNAL int allocPrivatePool(void);
ZEL_BOARD_INTERNAL int freePrivatePool(void);
ZEL_BOARD_INTERNAL void freePrivatePoolExit(void);

/* Bytes per chunk of the playback set up last. */
ZEL_BOARD_INTERNAL int zel_ao_chunk_size(void);
/* Whether a send thread is recorded (running, or ended and not joined). */
ZEL_BOARD_INTERNAL int zel_ao_thread_recorded(void);

#ifdef __cplusplus
}
#endif

#endif
