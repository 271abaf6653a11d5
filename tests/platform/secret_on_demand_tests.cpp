// The program's own libsecret entry points: nothing is loaded before the first call, the calls
// then reach the real library with their attribute lists, and a missing library fails like an
// unreachable Secret Service.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/secret_on_demand.h"

namespace {

namespace sod = kelvora::platform::secret_on_demand;

const SecretSchema* test_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "medycyna.kelvora.test";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

bool secret_in_process() {
    void* h = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

const GQuark OWN_DOMAIN = g_quark_from_static_string("kelvora-secret-on-demand");

TEST(SecretOnDemand, LoadsAtFirstCallAndReachesTheLibrary) {
    ASSERT_FALSE(sod::loaded());
    ASSERT_FALSE(secret_in_process());
    // No Secret Service here: the library's own D-Bus error must come back.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvora-bus", 1);

    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(test_schema(), nullptr, &error, "application",
                                               "kelvora", nullptr);
    EXPECT_TRUE(sod::loaded());
    EXPECT_TRUE(secret_in_process());
    EXPECT_EQ(found, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->domain, OWN_DOMAIN) << error->message;
    g_clear_error(&error);

    EXPECT_FALSE(secret_password_store_sync(test_schema(), SECRET_COLLECTION_DEFAULT, "label",
                                            "secret", nullptr, &error, "application", "kelvora",
                                            nullptr));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->domain, OWN_DOMAIN) << error->message;
    g_clear_error(&error);

    // The attribute list is read by the library: a name outside the schema is refused there.
    EXPECT_EQ(secret_password_lookup_sync(test_schema(), nullptr, &error, "no-such-attribute", "x",
                                          nullptr),
              nullptr);
    EXPECT_EQ(error, nullptr);
    secret_password_free(nullptr);
}

TEST(SecretOnDemand, MissingLibraryFailsLikeAnUnreachableService) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sod::set_library_name("libkelvora-no-such-secret.so.0");
            GError* e1 = nullptr;
            GError* e2 = nullptr;
            const bool lookup_failed =
                secret_password_lookup_sync(test_schema(), nullptr, &e1, "application", "kelvora",
                                            nullptr) == nullptr;
            const bool store_failed = !secret_password_store_sync(
                test_schema(), SECRET_COLLECTION_DEFAULT, "label", "secret", nullptr, &e2,
                "application", "kelvora", nullptr);
            const bool ok = lookup_failed && store_failed && e1 && e2 && e1->domain == OWN_DOMAIN &&
                            e2->domain == OWN_DOMAIN && !sod::loaded();
            secret_password_free(nullptr);
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Nie można wczytać biblioteki libkelvora-no-such-secret");
}

}  // namespace
