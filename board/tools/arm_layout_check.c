/* Layouts the device fixes for its 32-bit build, checked when the library is
 * built for it (cmake/toolchain-armhf.cmake), where pointers are 4 bytes
 * and time values 8.
 * The records with their own checks are checked again there by the units
 * that declare them. */
#include <linux/input.h>

#if __SIZEOF_POINTER__ == 4
/* The event devices' records the pointer readers read one at a time: the
 * kernel's layout, whose time stays in two 32-bit longs. */
_Static_assert(sizeof(struct input_event) == 16, "input events are 16 bytes on the device");
#endif

/* A unit with nothing else in it still needs one definition. */
int zel_arm_layout_check(void);
int zel_arm_layout_check(void)
{
    return (int)sizeof(struct input_event);
}
