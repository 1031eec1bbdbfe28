/* The chip's unique id. */
#include "mi_sys.h"
#include "zel_board_gpio.h"

uint64_t korvi_get_uid(void)
{
    MI_U64 id = 0;
    if (MI_SYS_ReadUuid(&id) != MI_SUCCESS)
        return 0;
    return id;
}
