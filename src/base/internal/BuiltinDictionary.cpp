/*
 * Holds a constant table of translated system texts and hands it out as a pointer to the first row
 * and a row count.
 */
#include "base/internal/BuiltinDictionary.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// Row order matters where a key repeats within a locale: "串口测试" in en_US reads "Serial test", and
// the later row "Serial" is passed over. Spaces and dots belong to the key, so an edited key must
// still match its source text.
const DictionaryRow kRows[] = {
    // ---- en_US
    {"关闭", "en_US", "Close"},
    {"返回", "en_US", "Return"},
    {"确定", "en_US", "Confirm"},
    {"确认", "en_US", "Confirm"},
    {"串口测试", "en_US", "Serial test"},
    {"串口测试", "en_US", "Serial"},
    {"WIFI", "en_US", "WIFI"},
    {"用户名", "en_US", "Username"},
    {"用户名", "en_US", "Username"},
    {"密  码", "en_US", "Password"},
    {"连接中...", "en_US", "Connect.."},
    {"刷新", "en_US", "Refresh"},
    {"星期一", "en_US", "Monday"},
    {"序号", "en_US", "No."},
    {"设备重启中..", "en_US", "Rebooting..."},
    {"登录", "en_US", "Login"},
    {"注销", "en_US", "Logout"},
    // ---- es_ES
    {"关闭", "es_ES", "Cierre"},
    {"返回", "es_ES", "Volver"},
    {"确定", "es_ES", "Confirmar"},
    {"确认", "es_ES", "Confirmar"},
    {"串口测试", "es_ES", "Prueba de Puerto serie"},
    {"串口测试", "es_ES", "Prueba de Puerto serie"},
    {"WIFI", "es_ES", "WIFI"},
    {"用户名", "es_ES", "Nombre de usuario"},
    {"用户名", "es_ES", "Nombre de Usuario"},
    {"密 码", "es_ES", "Contraseña"},
    {"连接中", "es_ES", "Está abierto"},
    {"刷新", "en_US", "Refresh"},
    {"星期一", "es_ES", "Lunes"},
    {"序号", "es_ES", "#"},
    {"设备重启中..", "es_ES", "Reinicio en proceso..."},
    {"登录", "es_ES", "Iniciar sesión"},
    {"注销", "es_ES", "Cancelar"},
};

}  // namespace

// Static storage: the caller must not free the rows.
const DictionaryRow* BuiltinDictionary::rows() { return kRows; }
// Derived from the array, so a new row needs no other change.
size_t BuiltinDictionary::size() { return sizeof kRows / sizeof kRows[0]; }

}  // namespace internal
}  // namespace base
}  // namespace zel
