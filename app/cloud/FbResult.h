#pragma once

#include <QString>

#include <utility>

// The outcome of one cloud operation. A success has error 0 and an empty message; a failure
// has ok false and either the cloud's own code and message or -1 for a failure made here.
template<typename T>
struct FbResult
{
    bool ok = false;
    T value{};
    int error = 0;
    QString message;

    static FbResult success(T value) { return {true, std::move(value), 0, {}}; }
    static FbResult failure(int error, QString message) { return {false, T{}, error, std::move(message)}; }
};

template<>
struct FbResult<void>
{
    bool ok = false;
    int error = 0;
    QString message;

    static FbResult success() { return {true, 0, {}}; }
    static FbResult failure(int error, QString message) { return {false, error, std::move(message)}; }
};
