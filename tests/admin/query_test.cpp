// A token formatted through the control's core is then read by the query library, which reaches
// the same simulated token through the token SDK stand-in.
#include <gtest/gtest.h>

#include <string>

#include "admin/admin_entry.h"
#include "child_process.h"
#include "platform/dynlib.h"
#include "platform/environment.h"
#include "sim_tokens.h"

namespace {

using QueryFn = int (*)();
constexpr int kContainerInvalid = 10210;  // the query library: container 1 holds no key pair

class QueryLibrary {
public:
    QueryLibrary() : handle_(platform::LoadLibraryByName("Tollvane.dll")) {}
    ~QueryLibrary() { platform::FreeLibraryHandle(handle_); }
    QueryLibrary(const QueryLibrary&) = delete;
    QueryLibrary& operator=(const QueryLibrary&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    int Call(const char* name) const {
        auto fn = reinterpret_cast<QueryFn>(platform::FindLibrarySymbol(handle_, name));
        return fn ? fn() : -1;
    }

private:
    platform::LibraryHandle handle_;
};

// The query library's card answer for the token: container check after opening.
int ContainerCheck(const std::string& name) {
    platform::SetEnvironmentText("SIMTOKEN_SELECT", name.c_str());
    QueryLibrary query;
    if (!query.loaded()) return -1;
    const int opened = query.Call("OpenDevice");
    EXPECT_EQ(opened, 0) << name;
    const int result = query.Call("IsKeyContainerValid");
    EXPECT_EQ(query.Call("CloseDevice"), 0);
    return result;
}

TEST(QueryAfterFormatTest, FormattedTokensReadAsEmptyCards) {
    admintest::SimStore store;
    for (int model : {sim::Chip::kModel100, sim::Chip::kModel200}) {
        SCOPED_TRACE(model);
        const std::string name = "q" + std::to_string(model);
        admintest::TokenSpec spec;
        spec.model = model;
        admintest::CreateToken(name, spec);
        // The hidden-area record that the query library opens with.
        ASSERT_EQ(admintest::RunChild("simtoken", {"prepare", name}), 0);
        const int blank = ContainerCheck(name);
        EXPECT_NE(blank, kContainerInvalid) << "a blank chip has no container file";
        int ids[10] = {};
        int count = 0;
        ASSERT_EQ(AdminEnumDevice(ids, &count), 0);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(AdminFormatCard(ids[0], "Invoices", "password", 8, 5, "740319", 6, 3), 0);
        EXPECT_EQ(ContainerCheck(name), kContainerInvalid)
            << "the formatted card's containers are readable and empty";
        admintest::Plug(name, false);
    }
}

}  // namespace
