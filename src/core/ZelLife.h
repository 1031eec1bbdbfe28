#pragma once
// What a queued delivery or a connection holds of its receiver's life: the
// number of a cell that the receiver's watch moves on when the receiver is
// destroyed, and the value the cell had when the watch began. Cells are
// never freed (only reused once no delivery can name them, after they moved
// on, so an old value never matches again): reading one is always safe, and
// holding one costs a delivery eight bytes and no reference count.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zel {

class ZelReceiverWatch;

class ZelLife {
public:
    // Names nothing: never gone.
    ZelLife() = default;

    // True once the receiver it names is destroyed.
    bool gone() const { return index_ != 0 && cell(index_).load() != stamp_; }

    // How many cells serve a watch now; for tests, which check that nothing
    // piles up.
    static size_t inUse();

    // The cells, in blocks made as needed (cell 0 is never used).
    static constexpr size_t kBlockCells = 1024;
    static constexpr size_t kBlocks = 4096;
    static const std::atomic<uint32_t>& cell(uint32_t index) {
        return blocks_[index / kBlockCells].load(std::memory_order_acquire)[index % kBlockCells];
    }

private:
    friend class ZelReceiverWatch;
    friend struct LifeCells;
    ZelLife(uint32_t index, uint32_t stamp) : index_(index), stamp_(stamp) {}
    static void publish(size_t block, std::atomic<uint32_t>* cells);
    static std::atomic<uint32_t>& cellToMove(uint32_t index);

    static std::atomic<std::atomic<uint32_t>*> blocks_[kBlocks];

    uint32_t index_ = 0;
    uint32_t stamp_ = 0;
};

}  // namespace zel
