/*
 * Gives access to an app's callable functions by name; the call itself is made on the returned
 * reference.
 */
#pragma once

#include "firebase/app.h"
#include "firebase/functions/callable_reference.h"
#include "firebase/functions/callable_result.h"
#include "firebase/functions/common.h"
#include "firebase/variant.h"

namespace firebase::functions {

// The callable functions of the app's backend; the region names no place here.
class Functions
{
public:
    ~Functions();
    Functions(const Functions &) = delete;
    Functions &operator=(const Functions &) = delete;

    static Functions *GetInstance(App *app, InitResult *init_result_out = nullptr);
    static Functions *GetInstance(App *app, const char *region, InitResult *init_result_out = nullptr);

    App *app() const { return m_app; }

    // The reference holds a plain Functions pointer, which does not keep that object alive, so it
    // must not outlast it.
    HttpsCallableReference GetHttpsCallable(const char *name) const;

private:
    explicit Functions(App *app);

    App *const m_app;
};

} // namespace firebase::functions
