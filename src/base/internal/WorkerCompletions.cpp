#include "base/internal/WorkerCompletions.h"

#include <mutex>

namespace zel {
namespace base {
namespace internal {

namespace {
struct List {
    std::mutex mtx;
    std::vector<int> ids;
};
List& list() {
    static List* const l = new List();
    return *l;
}
[[maybe_unused]] List& g_loadTime = list();
}  // namespace

void WorkerCompletions::push(int id) {
    List& l = list();
    std::lock_guard<std::mutex> lk(l.mtx);
    l.ids.push_back(id);
}

std::vector<int> WorkerCompletions::takeAll() {
    List& l = list();
    std::vector<int> out;
    std::lock_guard<std::mutex> lk(l.mtx);
    out.swap(l.ids);
    return out;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
