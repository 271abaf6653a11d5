/*
 * Forwards libsecret calls to function pointers taken from the real library. The variadic lookup
 * and store first turn their attribute list into a hash table, then pass it to the library's
 * non-variadic counterparts. Every call goes through one shared library object, so opening is
 * tried once and a failure holds for the rest of the process.
 */
#include "platform/linux/secret_on_demand.h"

#include <libsecret/secret.h>

#include "platform/linux/lazy_library.h"

#include <cstdarg>
#include <cstdio>

namespace kelvora::platform::secret_on_demand {
namespace {

struct Api {
    GHashTable* (*attributes_buildv)(const SecretSchema*, va_list) = nullptr;
    gchar* (*lookupv_sync)(const SecretSchema*, GHashTable*, GCancellable*, GError**) = nullptr;
    gboolean (*storev_sync)(const SecretSchema*, GHashTable*, const gchar*, const gchar*,
                            const gchar*, GCancellable*, GError**) = nullptr;
    void (*password_free)(gchar*) = nullptr;
};

// The chain stops at the first missing symbol. The library then counts as incomplete and is
// closed, so no caller gets a half-filled table.
bool bind_all(void* lib, Api& a) {
    return bind_symbol(lib, "secret_attributes_buildv", a.attributes_buildv) &&
           bind_symbol(lib, "secret_password_lookupv_sync", a.lookupv_sync) &&
           bind_symbol(lib, "secret_password_storev_sync", a.storev_sync) &&
           bind_symbol(lib, "secret_password_free", a.password_free);
}

LazyLibrary<Api> library("libsecret-1.so.0", "KLUCZ", bind_all);

const Api* api() { return library.get(); }

// GLib ignores a null error here, so callers that passed none need no check of their own.
void set_unavailable(GError** error) {
    g_set_error_literal(error, g_quark_from_static_string("kelvora-secret-on-demand"), 1,
                        "biblioteka libsecret jest niedostępna");
}

}  // namespace

// Keeps the pointer, not a copy, so the text must outlive its use at the first call. After that
// call a new name opens nothing.
void set_library_name(const char* name) { library.set_name(name); }

bool loaded() { return library.loaded(); }

}  // namespace kelvora::platform::secret_on_demand

using kelvora::platform::secret_on_demand::api;

extern "C" {

// The attribute list is read by the library itself, exactly as its own variadic calls do.
gchar* secret_password_lookup_sync(const SecretSchema* schema, GCancellable* cancellable,
                                   GError** error, ...) {
    const auto* a = api();
    if (!a) {
        kelvora::platform::secret_on_demand::set_unavailable(error);
        return nullptr;
    }
    va_list args;
    va_start(args, error);
    GHashTable* attributes = a->attributes_buildv(schema, args);
    va_end(args);
    if (!attributes) return nullptr;
    gchar* password = a->lookupv_sync(schema, attributes, cancellable, error);
    // The synchronous lookup has finished with the table, so our reference is dropped whether or
    // not a password was found.
    g_hash_table_unref(attributes);
    return password;
}

gboolean secret_password_store_sync(const SecretSchema* schema, const gchar* collection,
                                    const gchar* label, const gchar* password,
                                    GCancellable* cancellable, GError** error, ...) {
    const auto* a = api();
    if (!a) {
        kelvora::platform::secret_on_demand::set_unavailable(error);
        return FALSE;
    }
    va_list args;
    va_start(args, error);
    GHashTable* attributes = a->attributes_buildv(schema, args);
    va_end(args);
    if (!attributes) return FALSE;
    const gboolean ok =
        a->storev_sync(schema, attributes, collection, label, password, cancellable, error);
    g_hash_table_unref(attributes);
    return ok;
}

void secret_password_free(gchar* password) {
    if (const auto* a = api()) {
        a->password_free(password);
        return;
    }
    // The lookup above returns null when the library is unavailable, and g_free accepts null.
    g_free(password);
}

}  // extern "C"
