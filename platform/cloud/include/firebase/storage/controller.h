#pragma once

#include <cstdint>
#include <memory>

namespace localcloud {
class StorageTransfer;
class TransferState;
}

namespace firebase::storage {

// Watches and cancels one running transfer; copies share it. A default controller is not
// attached to any transfer.
class Controller
{
public:
    Controller() = default;

    bool is_valid() const { return m_state != nullptr; }
    // Asks the transfer to stop; it then completes with kErrorCancelled. False when there is
    // no transfer or it has already finished.
    bool Cancel();
    int64_t bytes_transferred() const;
    // The size of the whole transfer; -1 until it is known.
    int64_t total_byte_count() const;

private:
    friend class localcloud::StorageTransfer;
    explicit Controller(std::shared_ptr<localcloud::TransferState> state);

    std::shared_ptr<localcloud::TransferState> m_state;
};

} // namespace firebase::storage
