// Fixtures that start every test with a fresh host, and one that also loads
// the debris module through the host's loader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/host.h"

class HostTest : public ::testing::Test {
protected:
    // Loads a module through the host, failing the test with the loader's
    // message when it cannot.
    standin::LoadedModule* loadOrFail(const std::string& path) {
        std::string error;
        standin::LoadedModule* loaded = host.loadModule(path, &error);
        EXPECT_NE(loaded, nullptr) << error;
        return loaded;
    }

    // The instance handles InitLib was given, in order.
    std::vector<HINSTANCE> initLibInstances() const {
        std::vector<HINSTANCE> instances;
        for (const standin::Call* call : host.log().callsOf(standin::Operation::InitLib))
            instances.push_back(std::get<standin::Instance>(call->arguments.at(0)).value);
        return instances;
    }

    standin::Host host;
};

class ModuleTest : public HostTest {
protected:
    void SetUp() override {
        module = loadOrFail(HULKFALL_MODULE);
        ASSERT_NE(module, nullptr);
    }

public:
    OBJHANDLE create(const std::string& name, int flightModel = 1, FILEHANDLE config = nullptr) {
        std::string error;
        OBJHANDLE handle = host.createVessel(*module, name, flightModel, config, &error);
        EXPECT_NE(handle, nullptr) << error;
        return handle;
    }

protected:
    // The texts of the module's calls concerning one vessel during the
    // host's n-th call (0-based) of the given operation.
    std::vector<std::string> callsDuring(OBJHANDLE vessel, standin::Operation hostCall,
                                         int occurrence = 0) const {
        std::vector<std::string> section;
        int seen = -1;
        bool inside = false;
        for (const standin::Call& call : host.log().calls()) {
            if (call.vessel != vessel) continue;
            if (call.fromHost()) {
                if (inside) break;
                inside = call.operation == hostCall && ++seen == occurrence;
            } else if (inside) {
                section.push_back(call.text());
            }
        }
        return section;
    }

    standin::LoadedModule* module = nullptr;
};
