/* Vendor SDK stand-in: the scalar types and module numbers shared by every
 * MI_* family. The board library compiles against these declarations on the
 * desktop; a device build compiles against the vendor's own. */
#ifndef ZEL_MI_COMMON_H
#define ZEL_MI_COMMON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t MI_U8;
typedef uint16_t MI_U16;
typedef uint32_t MI_U32;
typedef uint64_t MI_U64;
typedef int8_t MI_S8;
typedef int16_t MI_S16;
typedef int32_t MI_S32;
typedef int64_t MI_S64;
typedef uint8_t MI_BOOL;
typedef uint64_t MI_PHY; /* physical (bus) address */

#define MI_SUCCESS 0

/* Module numbers of a channel port {module, device, channel, port}. */
typedef enum {
    E_MI_MODULE_ID_AO = 5,
    E_MI_MODULE_ID_VDEC = 8,
    E_MI_MODULE_ID_DIVP = 12,
    E_MI_MODULE_ID_DISP = 15,
} MI_ModuleId_e;

#ifdef __cplusplus
}
#endif

#endif
