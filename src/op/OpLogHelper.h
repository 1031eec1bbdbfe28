#pragma once
// Where the operation log lives: "./data/operationlog.db".
namespace zel {
namespace db {
class IDatabase;
}
namespace op {

class OpLogHelper {
public:
    OpLogHelper() = default;
    virtual ~OpLogHelper() = default;
    // The registry's cached connection of "./data/operationlog.db" (created
    // when missing), or null when it cannot be opened.
    static db::IDatabase* getOpLogDB();
};

}  // namespace op
}  // namespace zel
