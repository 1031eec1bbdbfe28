#pragma once
// Flex layout helpers. The target is a ZELWidget (its object) unless
// `isObject` is non-zero, then a graphics object. A container becomes a flex
// container with setLayout(FlexLayout()) and then its flow.
#include <cstdint>

namespace zel {

class ZELLayout {
public:
    static void setFlexFlow(void* widget, unsigned char flow);
    static void setFlexFlow(void* target, int isObject, unsigned char flow);
    static void setFlexAlign(void* target, int isObject, int mainPlace, int crossPlace, int trackPlace);
    // The grow factor of an item: the low 8 bits of `grow`. (The exported
    // name keeps its spelling.)
    static void setFlexGlow(void* target, int isObject, int grow);
    static uint16_t FlexLayout();
    static uint16_t GridLayout();
};

}  // namespace zel
