#pragma once

// The update framework's client calls, as a small C layer of our own. An update manager reads
// one feed; a check finds a newer release there, a download fetches it into a folder the layer
// owns, and an apply hands the downloaded release over to be installed once the program has
// exited. Here a feed is a local folder (see the README's section on updates); any other feed
// makes the manager creation fail as in a build that is not installed. While an
// updaterlayer::TestControl lives, every call is answered by its script instead.
//
// Strings are UTF-8. Records the layer returns are owned by the caller and freed with the
// matching free function. Every call is thread-safe; callbacks run on a thread of the layer's
// own, never on the caller's.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vpkc_update_manager vpkc_update_manager_t;

// One release of the feed.
typedef struct vpkc_asset
{
    char *version;
    // Size of the package in bytes; 0 when the feed does not give it.
    uint64_t size;
    char *notes_markdown;
    // The package's file name in the feed.
    char *file_name;
} vpkc_asset_t;

// What a check found.
typedef struct vpkc_update_info
{
    vpkc_asset_t target_release;
} vpkc_update_info_t;

// Results of vpkc_check_for_updates and vpkc_update_pending_restart.
enum {
    VPKC_FOUND = 0,
    VPKC_NOTHING = 1,
    VPKC_ERROR = -1
};

// level is "error", "warn", "info", "debug" or "trace".
typedef void (*vpkc_log_callback_t)(void *user_data, const char *level, const char *message);
// percent from 0 to 100.
typedef void (*vpkc_progress_callback_t)(void *user_data, int percent);

// Start-up hook, first thing in main; reserved must be null. Returns at once here.
void vpkc_app_run(void *reserved);

// Installs the callback that receives the layer's log lines (null: none), process-wide.
void vpkc_set_logger(vpkc_log_callback_t callback, void *user_data);

// Creates a manager of the feed (a folder path, or an address). False, with the last error
// set, when this is not an installed build of the feed.
bool vpkc_new_update_manager(const char *feed, vpkc_update_manager_t **out_manager);

// A release downloaded earlier that waits for a restart: VPKC_FOUND with *out_release a new
// record, VPKC_NOTHING, or VPKC_ERROR with the last error set.
int vpkc_update_pending_restart(vpkc_update_manager_t *manager, vpkc_asset_t **out_release);

// VPKC_FOUND with *out_update a new record when the feed holds a newer release, VPKC_NOTHING
// when it does not, VPKC_ERROR with the last error set.
int vpkc_check_for_updates(vpkc_update_manager_t *manager, vpkc_update_info_t **out_update);

// Downloads the update's target release; blocks until done. progress (may be null) runs on the
// layer's thread, and every call of it has returned before this returns. False, with the last
// error set, on failure.
bool vpkc_download_updates(vpkc_update_manager_t *manager, const vpkc_update_info_t *update,
                           vpkc_progress_callback_t progress, void *user_data);

// Arranges for the downloaded release to be installed once this process has exited, silently
// or not, and for the program to be started again with the arguments when restart is set.
// False, with the last error set, when the release cannot be applied.
bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t *manager, const vpkc_asset_t *release,
                                       bool silent, bool restart, const char *const *restart_args,
                                       size_t restart_arg_count);

// Null is ignored.
void vpkc_free_update_manager(vpkc_update_manager_t *manager);

// Deep copies; null gives null.
vpkc_asset_t *vpkc_copy_asset(const vpkc_asset_t *asset);
vpkc_update_info_t *vpkc_copy_update_info(const vpkc_update_info_t *update);
// Free a record and the strings it owns; null is ignored.
void vpkc_free_asset(vpkc_asset_t *asset);
void vpkc_free_update_info(vpkc_update_info_t *update);

// The text of the last failure on the calling thread; empty when the last call succeeded. Valid
// until the next call on this thread.
const char *vpkc_last_error(void);

#ifdef __cplusplus
}
#endif
