// A client of ours that calls a runtime's module itself, loaded from where the layer loads it, as
// a program written from the runtime's public header or samples would: for checking that the
// simulated runtimes keep the published contracts the layer relies on.
#pragma once

#include "aux_layer_fixture.h"
#include "platform/module.h"

class RuntimeModuleTest : public AuxLayerTest {
  protected:
    explicit RuntimeModuleTest(const char* baseName) : baseName_(baseName) {}

    void SetUp() override {
        static const int anchor = 0;
        library_ = platform::LoadTrustedRuntime(baseName_, &anchor);
        ASSERT_NE(library_, nullptr) << baseName_;
    }
    void TearDown() override {
        platform::UnloadModule(library_);
        AuxLayerTest::TearDown();
    }

    // The entry point; a missing one fails the test and answers null.
    template <typename Fn>
    Fn Entry(const char* name) const {
        auto entry = reinterpret_cast<Fn>(platform::FindSymbol(library_, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }

    platform::ModuleHandle library_ = nullptr;

  private:
    const char* baseName_;
};
