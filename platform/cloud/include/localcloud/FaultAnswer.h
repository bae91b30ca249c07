#pragma once

#include "localcloud/CompletionSource.h"
#include "localcloud/Fault.h"

#include <optional>

namespace localcloud {

inline bool isFault(const std::optional<Fault> &fault, Fault::Kind kind)
{
    return fault && fault->kind == kind;
}

// Lets a fault shape the answer to a call; true when the fault gave the whole answer, which
// for a hang is no answer at all.
template<typename T>
bool answeredByFault(const std::optional<Fault> &fault, const CompletionSource<T> &result)
{
    if (isFault(fault, Fault::Kind::Code))
        result.fail(fault->code, fault->reportedMessage());
    else if (isFault(fault, Fault::Kind::NoResult))
        result.succeed();
    return isFault(fault, Fault::Kind::Hang) || isFault(fault, Fault::Kind::Code)
        || isFault(fault, Fault::Kind::NoResult);
}

} // namespace localcloud
