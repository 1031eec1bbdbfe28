/* WAV files of the audio output: the header read for playback, and the
 * header and file names written for recordings. Only the format lives here;
 * the device and the send thread are audio_out.c's and ao_send.c's. */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "board_seams.h"
#include "wav_file.h"

/* Reads a RIFF file's chunks into one canonical 44-byte header for playback, and builds the same
   header and the file names for recordings. Opening walks the chunks from byte 12 on, checks the
   format when it meets the data chunk, then places the descriptor at the samples and hands it to
   the caller, who owns it from then on. The recording functions touch no descriptor and only fill
   the caller's memory. Nothing is kept between calls. */
_Static_assert(sizeof(zel_wav_header_t) == 44, "the canonical WAV header is 44 bytes");

/* ------------------------------------------------------------ reading */

static uint32_t le32(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
/* Built byte by byte, so neither the host's byte order nor the alignment of p matters: 0x10 0x00
   gives 16. */
static uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

/* Loops because one read may deliver fewer bytes than asked. Returns 0 only when all n bytes are
   in buf. */
static int read_full(int fd, void* buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = zel_dev_read(fd, (uint8_t*)buf + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        /* A return of 0 is the end of the file, so a header cut short fails just like a read
           error. */
        if (r <= 0)
            return -1;
        done += (size_t)r;
    }
    return 0;
}

/* Reads the header as RIFF chunks: "fmt " and "data" are found wherever they
 * are. Fills the canonical header, the data offset and size. 0, or -1 after
 * a line naming the reason. */
static int read_wav_header(int fd, const char* path, zel_wav_header_t* h, off_t* data_offset, uint32_t* data_size)
{
    uint8_t riff[12];
    if (read_full(fd, riff, sizeof riff) != 0) {
        printf("Read wav header failed!!!\n");
        return -1;
    }
    if (memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) {
        printf("[zel]wav: %s is not a RIFF WAVE file\n", path);
        return -1;
    }
    /* Cleared before any chunk is read. After a failure further down the header may be partly
       filled, so callers must go by the return value. */
    memset(h, 0, sizeof *h);
    memcpy(h->riff, "RIFF", 4);
    h->riff_size = le32(riff + 4);
    memcpy(h->wave, "WAVE", 4);
    int have_fmt = 0;
    /* The file position is tracked by hand, starting behind the 12 bytes just read; it becomes the
       data offset in the end. */
    off_t pos = 12;
    /* The limit bounds the walk on a file made of endless small chunks. A data chunk behind the
       64th is reported as missing. */
    for (int chunks = 0; chunks < 64; chunks++) {
        uint8_t ch[8];
        if (read_full(fd, ch, sizeof ch) != 0)
            break;
        pos += 8;
        uint32_t size = le32(ch + 4);
        if (memcmp(ch, "fmt ", 4) == 0) {
            uint8_t f[16];
            /* Only the 16 bytes common to the fmt forms are read; an extension is passed over by
               the skip below. */
            if (size < 16 || read_full(fd, f, sizeof f) != 0) {
                printf("[zel]wav: %s has a short fmt chunk\n", path);
                return -1;
            }
            memcpy(h->fmt, "fmt ", 4);
            h->fmt_size = size;
            h->format_tag = le16(f);
            h->channels = (int16_t)le16(f + 2);
            h->sample_rate = le32(f + 4);
            h->byte_rate = le32(f + 8);
            h->block_align = le16(f + 12);
            h->bits_per_sample = le16(f + 14);
            have_fmt = 1;
            /* Position and size both move past what was read, so the skip covers just the rest.
               With an 18-byte fmt chunk at 12, pos goes 20, 36, size drops to 2, and the next
               chunk is sought at 38. */
            pos += 16;
            size -= 16;
        } else if (memcmp(ch, "data", 4) == 0) {
            /* The checks below use the fmt fields, so the format has to come first in the file. */
            if (!have_fmt) {
                printf("[zel]wav: %s has no fmt chunk before its data\n", path);
                return -1;
            }
            if (h->format_tag != 1 || h->bits_per_sample != 16) {
                printf("[zel]wav: %s is not 16-bit PCM (format %u, %u bits)\n", path, h->format_tag,
                       h->bits_per_sample);
                return -1;
            }
            if (h->channels != 1 && h->channels != 2) {
                printf("[zel]wav: %s has %d channels, only 1 or 2 play\n", path, h->channels);
                return -1;
            }
            if (h->sample_rate == 0 || h->byte_rate == 0) {
                printf("[zel]wav: %s has a zero sample or byte rate\n", path);
                return -1;
            }
            memcpy(h->data, "data", 4);
            h->data_size = size;
            *data_offset = pos;
            *data_size = size;
            return 0;
        }
        /* Skip the rest of the chunk (chunks are padded to even sizes). */
        off_t skip = (off_t)size + (size & 1);
        /* An absolute seek from the tracked position. A 5-byte chunk is skipped as 6. */
        if (zel_dev_lseek(fd, pos + skip, SEEK_SET) < 0)
            break;
        pos += skip;
    }
    printf("[zel]wav: %s has no data chunk\n", path);
    return -1;
}

int zel_wav_open(const char* path, zel_wav_header_t* header, off_t* data_offset, uint32_t* data_size)
{
    int fd = zel_dev_open(path, O_RDONLY, 0);
    if (fd < 0) {
        printf("Open input file failed:%s \n", path);
        printf("error:%s\n", strerror(errno));
        return -1;
    }
    /* The offset is set only by a successful header read, so the seek must stay the second
       operand. */
    if (read_wav_header(fd, path, header, data_offset, data_size) != 0 ||
        zel_dev_lseek(fd, *data_offset, SEEK_SET) < 0) {
        zel_dev_close(fd);
        return -1;
    }
    return fd;
}

/* ------------------------------------------------------------ recordings */

int addWaveHeader(zel_wav_header_t* h, int encoding, int stereo, uint32_t rate, uint32_t data_size)
{
    uint16_t channels = stereo ? 2 : 1, tag, bits, align;
    switch (encoding) {
    case 0:
        tag = 6;
        bits = 8;
        align = channels;
        break;
    case 1:
        tag = 7;
        bits = 8;
        align = channels;
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        /* For these encodings the number itself is the bits per sample, 2 to 5. */
        tag = 69;
        bits = (uint16_t)encoding;
        align = (uint16_t)encoding;
        break;
    case 6:
        tag = 1;
        bits = 16;
        align = 1024;
        break;
    default:
        printf("eAencType error:%d\n", encoding);
        return -1;
    }
    memset(h, 0, sizeof *h);
    memcpy(h->riff, "RIFF", 4);
    /* The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, so 1000 data bytes give 1036. */
    h->riff_size = data_size + 36;
    memcpy(h->wave, "WAVE", 4);
    memcpy(h->fmt, "fmt ", 4);
    h->fmt_size = 16;
    h->format_tag = tag;
    h->channels = (int16_t)channels;
    h->sample_rate = rate;
    /* Multiplied before dividing, so 3-bit samples do not round to nothing: 8000 * 3 * 1 / 8 =
       3000. */
    h->byte_rate = rate * bits * channels / 8;
    h->block_align = align;
    h->bits_per_sample = bits;
    memcpy(h->data, "data", 4);
    h->data_size = data_size;
    return 0;
}

static void append(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
static void append(char* buf, size_t size, const char* fmt, ...)
{
    /* Text goes behind what buf already holds, so buf must be terminated beforehand. What does not
       fit is cut off, with the terminator kept. */
    size_t len = strlen(buf);
    if (len >= size)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf + len, size - len, fmt, ap);
    va_end(ap);
}

void createOutputFileName(const char* dir, int chn, const zel_ao_name_opts_t* o, char* first, char* second,
                          size_t size)
{
    static const char* const kInputs[] = {"Amic_", "Dmic_", "I2SRx_", "LineIn_"};
    static const char* const kSounds[] = {"_MONO", "_STEREO", "_QUEUE"};
    if (!size)
        return;
    /* The first append measures the string, so it has to start out empty. */
    first[0] = '\0';
    size_t n = strlen(dir);
    append(first, size, "%s%s", dir, n && dir[n - 1] == '/' ? "" : "/");
    append(first, size, "Chn%d_", chn);
    /* An input outside the table falls back to its first entry; the sound below does likewise. */
    append(first, size, "%s", kInputs[o->input >= 0 && o->input < 4 ? o->input : 0]);
    append(first, size, "%uK", o->rate / 1000);
    append(first, size, "_%dbit", 16);
    append(first, size, "%s", kSounds[o->sound >= 0 && o->sound < 3 ? o->sound : 0]);
    /* Taken before the processing suffixes are added, so second names only the channel, input,
       rate and sound, such as /tmp/Chn0_Amic_48K_16bit_MONO.wav. */
    snprintf(second, size, "%s.wav", first);
    if (o->vqe_work_rate)
        append(first, size, "_%uKVqeWork", o->vqe_work_rate / 1000);
    if (o->resample_rate)
        append(first, size, "_%uKRES", o->resample_rate / 1000);
    if (o->aec)
        append(first, size, "_Aec");
    if (o->bf)
        append(first, size, "_Bf");
    if (o->hpf)
        append(first, size, "_Hpf");
    if (o->anr)
        append(first, size, "_Anr");
    if (o->agc)
        append(first, size, "_Agc");
    if (o->eq)
        append(first, size, "_Eq");
    if (o->codec == 1)
        append(first, size, "_G711a");
    else if (o->codec == 2)
        append(first, size, "_G711u");
    else if (o->codec == 3)
        append(first, size, "_G726_%d", o->g726_bits);
    append(first, size, ".wav");
}
