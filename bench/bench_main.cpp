// Costs of the debris in the stand-in host: the whole step loop at growing
// numbers of debris beside the reference floor, one debris's two step
// callbacks against a class that keeps every default, and one creation.
// Each also reports the heap allocations it makes per iteration; the run
// ends with a table of the step loop against the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "floor_vessel.h"
#include "standin/host.h"
#include "standin/addon_files/mesh_file.h"
#include "physics.h"

namespace {

long long g_allocations = 0;
long long g_allocatedBytes = 0;

void reportAllocations(benchmark::State& state, long long before) {
    state.counters["allocs_per_iter"] = benchmark::Counter(
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations()));
}

void reportPerVessel(benchmark::State& state, long long vessels) {
    state.SetItemsProcessed(state.iterations() * vessels);
    state.counters["ns_per_vessel_step"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(vessels),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

standin::LoadedModule* loadModule(standin::Host& host, const char* path) {
    host.log().setEnabled(false);
    std::string error;
    standin::LoadedModule* module = host.loadModule(path, &error);
    if (!module) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return module;
}

// The host's whole step, physics included, with every debris airborne far
// above the ground and steps so short that the step total stays far from
// running out: the number of vessels stays the same throughout.
void stepLoop(benchmark::State& state, bool withPhysics) {
    const int debris = static_cast<int>(state.range(0));
    standin::Host host;
    standin::LoadedModule* module = loadModule(host, HULKFALL_MODULE);
    const standin::PhysicsSettings physics;
    host.setPhysics(withPhysics ? &physics : nullptr);
    host.addPlainVessel("user");
    for (int i = 0; i < debris; ++i) {
        OBJHANDLE handle = host.createVessel(*module, "debris" + std::to_string(i));
        host.script().place(handle, {0, 1e7, 0}, {});
    }
    const long long before = g_allocations;
    for (auto _ : state) host.step(1e-9);
    reportAllocations(state, before);
    if (host.vesselCount() != static_cast<unsigned>(debris) + 1)
        state.SkipWithError("vessels were removed during the run");
    reportPerVessel(state, debris);
}
void BM_SandboxStep(benchmark::State& state) { stepLoop(state, true); }
// The same without the state update: the host's callback passes alone.
void BM_CallbackPasses(benchmark::State& state) { stepLoop(state, false); }

// The floor: the same point-mass model over the same compact arrays, and per
// debris two virtual callbacks reading a compact report. The plain vessel
// the step loop adds first (a debris is never the last vessel) is a body
// here too, with no callbacks.
void BM_Floor(benchmark::State& state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    standin::StepState model;
    std::vector<FloorReport> reports(count);
    std::vector<std::unique_ptr<FloorVessel>> vessels;
    model.bodies.emplace_back();
    model.reports.emplace_back();
    model.instances.push_back(nullptr);
    model.order.push_back(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        standin::Body body;
        body.emptyMass = 5000;
        body.position = {0, 1e7, 0};
        body.firstTank = 2 * i;
        body.firstThruster = 2 * i;
        model.bodies.push_back(body);
        model.reports.emplace_back();
        model.tanks.push_back({10, 2 * i + 1});
        model.tanks.push_back({10, standin::kNoIndex});
        for (std::uint32_t t = 0; t < 2; ++t) {
            standin::ThrusterState thruster;
            standin::aim(thruster, {1, 0, 0});
            thruster.level = 1;
            thruster.maxThrust = t == 0 ? 100000 : 0.001;
            thruster.inverseIsp = t == 0 ? 1 / 1500.0 : 1 / 100.0;
            thruster.tank = 2 * i + t;
            thruster.next = t == 0 ? 2 * i + 1 : standin::kNoIndex;
            model.thrusters.push_back(thruster);
        }
        vessels.emplace_back(makeFloorVessel());
        model.instances.push_back(reinterpret_cast<VESSEL2*>(vessels.back().get()));
        model.order.push_back(i + 1);
    }
    const standin::PhysicsSettings physics;
    const long long before = g_allocations;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < count; ++i) vessels[i]->preStep(reports[i]);
        standin::advanceAll(model, 1e-9, physics);
        for (std::uint32_t i = 0; i < count; ++i) vessels[i]->postStep(reports[i]);
    }
    benchmark::DoNotOptimize(floorTotal());
    reportAllocations(state, before);
    reportPerVessel(state, count);
}

// The least of the repetitions: on a machine shared with other work, the
// run the others disturbed least.
double least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// The floor and the step loop side by side, size by size, so that both
// numbers of a size come from the same minute of a noisy machine.
void registerSideBySide() {
    for (long size : {10L, 1000L, 20000L, 100000L, 1000000L}) {
        benchmark::RegisterBenchmark("BM_Floor", BM_Floor)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", least);
        benchmark::RegisterBenchmark("BM_SandboxStep", BM_SandboxStep)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", least);
    }
}
BENCHMARK(BM_CallbackPasses)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// clbkPreStep and clbkPostStep of one vessel, called as the host calls them.
void stepCallbacks(benchmark::State& state, const char* path) {
    standin::Host host;
    standin::LoadedModule* module = loadModule(host, path);
    host.addPlainVessel("user");
    VESSEL2* vessel = host.instance(host.createVessel(*module, "vessel"));
    const long long before = g_allocations;
    for (auto _ : state) {
        vessel->clbkPreStep(1, 1e-9, 51544.5);
        vessel->clbkPostStep(1, 1e-9, 51544.5);
    }
    reportAllocations(state, before);
}
void BM_StepCallbacksDebris(benchmark::State& state) { stepCallbacks(state, HULKFALL_MODULE); }
void BM_StepCallbacksInert(benchmark::State& state) { stepCallbacks(state, INERT_MODULE); }
BENCHMARK(BM_StepCallbacksDebris);
BENCHMARK(BM_StepCallbacksInert);

// ovcInit, clbkSetClassCaps and clbkPostCreation of one debris; the vessels
// are destroyed in batches outside the timing.
void BM_Creation(benchmark::State& state) {
    standin::Host host;
    standin::LoadedModule* module = loadModule(host, HULKFALL_MODULE);
    const std::string name = "debris";
    int created = 0;
    const long long before = g_allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(host.createVessel(*module, name));
        if (++created == 1000) {
            state.PauseTiming();
            for (OBJHANDLE handle : host.vessels()) host.destroyVessel(handle);
            created = 0;
            state.ResumeTiming();
        }
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_Creation);

// The part of a creation no host can save: the module reseeds the C
// library's generator at every creation, and glibc's srand fills its whole
// state each time.
void BM_ModuleReseed(benchmark::State& state) {
    unsigned seed = 0;
    for (auto _ : state) std::srand(++seed);
}
BENCHMARK(BM_ModuleReseed);

// Reading a mesh file: the shipped one, and a header that claims a billion
// vertices, which is refused from its count alone.
void readMeshFile(benchmark::State& state, const std::string& text) {
    const std::string path = "/tmp/hulkfall_bench_mesh.msh";
    if (!text.empty()) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    const std::string& read = text.empty() ? std::string(SHIPPED_MESH) : path;
    const long long before = g_allocations, bytesBefore = g_allocatedBytes;
    bool accepted = false;
    for (auto _ : state) {
        standin::Mesh mesh;
        std::string error;
        accepted = standin::readMesh(read, &mesh, &error);
        benchmark::DoNotOptimize(mesh);
    }
    reportAllocations(state, before);
    state.counters["bytes_allocated_per_iter"] = benchmark::Counter(
        static_cast<double>(g_allocatedBytes - bytesBefore) / static_cast<double>(state.iterations()));
    state.counters["accepted"] = accepted;
}
void BM_ReadShippedMesh(benchmark::State& state) { readMeshFile(state, ""); }
void BM_RefuseBillionVertexMesh(benchmark::State& state) {
    readMeshFile(state, "MSHX1\nGROUPS 1\nMATERIAL 1\nTEXTURE 0\nGEOM 1000000000 1\n");
}
BENCHMARK(BM_ReadShippedMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseBillionVertexMesh)->Unit(benchmark::kMicrosecond);

// Prints the usual console report, then the step loop against the floor:
// the least of the repetitions when the benchmarks were repeated.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("ns_per_vessel_step");
            if (found == run.counters.end() || run.error_occurred) continue;
            const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type == Run::RT_Aggregate && !least) continue;
            const long size = std::stol(run.run_name.args);
            (least ? leasts_ : perVessel_)[run.run_name.function_name][size] = found->second;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto& table = leasts_.empty() ? perVessel_ : leasts_;
        const auto& floor = table["BM_Floor"];
        const auto& step = table["BM_SandboxStep"];
        if (floor.empty() || step.empty()) return;
        std::printf("\nns per vessel-step%s\n%10s %12s %16s %8s\n",
                    leasts_.empty() ? "" : ", the least of the repetitions", "debris", "BM_Floor",
                    "BM_SandboxStep", "ratio");
        for (const auto& [size, floorNs] : floor) {
            const auto other = step.find(size);
            if (other == step.end()) continue;
            std::printf("%10ld %12.1f %16.1f %8.2f\n", size, floorNs * 1e9, other->second * 1e9,
                        other->second / floorNs);
        }
    }

private:
    std::map<std::string, std::map<long, double>> perVessel_, leasts_;
};

}  // namespace

// Counts every allocation in the process, the loaded modules' included.
void* operator new(std::size_t size) {
    ++g_allocations;
    g_allocatedBytes += static_cast<long long>(size);
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerSideBySide();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
