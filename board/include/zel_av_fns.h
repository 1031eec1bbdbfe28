/* The FFmpeg entry points the board library's media player calls, one line
 * each: ZEL_AV_FN(result type, FFmpeg name, parameter list). Each becomes a
 * function-pointer variable "dl_" + name in libzel_assets that the loading
 * process fills (zel_av_bind in the desktop and test builds). Include after
 * defining ZEL_AV_FN; no include guard. */
#ifdef ZEL_AV_FN

/* libavformat */
ZEL_AV_FN(int, avformat_network_init, (void))
ZEL_AV_FN(int, avformat_network_deinit, (void))
ZEL_AV_FN(AVFormatContext*, avformat_alloc_context, (void))
ZEL_AV_FN(void, avformat_free_context, (AVFormatContext* s))
ZEL_AV_FN(int, avformat_open_input, (AVFormatContext** ps, const char* url, const AVInputFormat* fmt,
                                     AVDictionary** options))
ZEL_AV_FN(void, avformat_close_input, (AVFormatContext** s))
ZEL_AV_FN(int, avformat_find_stream_info, (AVFormatContext* ic, AVDictionary** options))
ZEL_AV_FN(int, av_find_best_stream, (AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb,
                                     int related_stream, const AVCodec** decoder_ret, int flags))
ZEL_AV_FN(int, avformat_seek_file, (AVFormatContext* s, int stream_index, int64_t min_ts, int64_t ts,
                                    int64_t max_ts, int flags))
ZEL_AV_FN(int, av_read_frame, (AVFormatContext* s, AVPacket* pkt))
ZEL_AV_FN(int, av_read_pause, (AVFormatContext* s))
ZEL_AV_FN(int, av_read_play, (AVFormatContext* s))
ZEL_AV_FN(void, av_dump_format, (AVFormatContext* ic, int index, const char* url, int is_output))
ZEL_AV_FN(const AVInputFormat*, av_find_input_format, (const char* short_name))
ZEL_AV_FN(AVRational, av_guess_frame_rate, (AVFormatContext* ctx, AVStream* stream, AVFrame* frame))
ZEL_AV_FN(int, avio_feof, (AVIOContext* s))
ZEL_AV_FN(void, av_format_inject_global_side_data, (AVFormatContext* s))
/* libavcodec */
ZEL_AV_FN(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id))
ZEL_AV_FN(const AVCodec*, avcodec_find_decoder_by_name, (const char* name))
ZEL_AV_FN(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec))
ZEL_AV_FN(void, avcodec_free_context, (AVCodecContext** avctx))
ZEL_AV_FN(int, avcodec_parameters_to_context, (AVCodecContext* codec, const AVCodecParameters* par))
ZEL_AV_FN(int, avcodec_open2, (AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options))
ZEL_AV_FN(int, avcodec_send_packet, (AVCodecContext* avctx, const AVPacket* avpkt))
ZEL_AV_FN(int, avcodec_receive_frame, (AVCodecContext* avctx, AVFrame* frame))
ZEL_AV_FN(void, avcodec_flush_buffers, (AVCodecContext* avctx))
ZEL_AV_FN(AVPacket*, av_packet_alloc, (void))
ZEL_AV_FN(void, av_packet_free, (AVPacket** pkt))
ZEL_AV_FN(void, av_packet_unref, (AVPacket* pkt))
ZEL_AV_FN(void, av_packet_move_ref, (AVPacket* dst, AVPacket* src))
/* libavutil */
ZEL_AV_FN(void*, av_malloc, (size_t size))
ZEL_AV_FN(void*, av_mallocz, (size_t size))
ZEL_AV_FN(void, av_free, (void* ptr))
ZEL_AV_FN(void, av_freep, (void* ptr))
ZEL_AV_FN(char*, av_strdup, (const char* s))
ZEL_AV_FN(void, av_fast_malloc, (void* ptr, unsigned int* size, size_t min_size))
ZEL_AV_FN(int, av_dict_set, (AVDictionary** pm, const char* key, const char* value, int flags))
ZEL_AV_FN(AVDictionaryEntry*, av_dict_get, (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev,
                                            int flags))
ZEL_AV_FN(void, av_dict_free, (AVDictionary** m))
ZEL_AV_FN(AVFrame*, av_frame_alloc, (void))
ZEL_AV_FN(void, av_frame_free, (AVFrame** frame))
ZEL_AV_FN(void, av_frame_unref, (AVFrame* frame))
ZEL_AV_FN(void, av_frame_move_ref, (AVFrame* dst, AVFrame* src))
ZEL_AV_FN(int, av_frame_copy, (AVFrame* dst, const AVFrame* src))
ZEL_AV_FN(int, av_frame_get_buffer, (AVFrame* frame, int align))
ZEL_AV_FN(int, av_image_get_buffer_size, (enum AVPixelFormat pix_fmt, int width, int height, int align))
ZEL_AV_FN(int, av_image_fill_arrays, (uint8_t* dst_data[4], int dst_linesize[4], const uint8_t* src,
                                      enum AVPixelFormat pix_fmt, int width, int height, int align))
ZEL_AV_FN(int, av_samples_get_buffer_size, (int* linesize, int nb_channels, int nb_samples,
                                            enum AVSampleFormat sample_fmt, int align))
ZEL_AV_FN(const char*, av_get_sample_fmt_name, (enum AVSampleFormat sample_fmt))
ZEL_AV_FN(const char*, av_get_pix_fmt_name, (enum AVPixelFormat pix_fmt))
ZEL_AV_FN(int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq))
ZEL_AV_FN(void, av_channel_layout_default, (AVChannelLayout* ch_layout, int nb_channels))
ZEL_AV_FN(int, av_channel_layout_compare, (const AVChannelLayout* chl, const AVChannelLayout* chl1))
ZEL_AV_FN(int, av_channel_layout_copy, (AVChannelLayout* dst, const AVChannelLayout* src))
ZEL_AV_FN(void, av_channel_layout_uninit, (AVChannelLayout* channel_layout))
ZEL_AV_FN(int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size))
/* libswresample */
ZEL_AV_FN(int, swr_alloc_set_opts2, (struct SwrContext** ps, AVChannelLayout* out_ch_layout,
                                     enum AVSampleFormat out_sample_fmt, int out_sample_rate,
                                     AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt,
                                     int in_sample_rate, int log_offset, void* log_ctx))
ZEL_AV_FN(int, swr_init, (struct SwrContext* s))
ZEL_AV_FN(void, swr_free, (struct SwrContext** s))
ZEL_AV_FN(int, swr_convert, (struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count))
/* libswscale */
ZEL_AV_FN(struct SwsContext*, sws_getContext, (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                                               enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                                               SwsFilter* dstFilter, const double* param))
ZEL_AV_FN(int, sws_scale, (struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[],
                           int srcSliceY, int srcSliceH, uint8_t* const dst[], const int dstStride[]))
ZEL_AV_FN(void, sws_freeContext, (struct SwsContext* swsContext))
/* The loading process's JPEG writer: a frame to a file; 0 written. */
ZEL_AV_FN(int, frame_to_jpg_file, (AVFrame* frame, const char* path))
#endif
