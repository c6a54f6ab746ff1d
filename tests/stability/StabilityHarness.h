/*
 * Named settings cases, each a lambda applied to the default BrushSettings, are the columns that
 * the stability tests and the divergence matrix run. StabilityFixture resets the scene around each
 * test and wraps StabilityDriver::run so that a settings case is applied before the caller's own
 * configure step. DivergenceMatrix looks each named case up, runs it under each requested drive
 * for kEvents events, prints one line through describe and expects the result to pass. A
 * misspelled name records a failure but still runs the first case, "defaults".
 */
#pragma once
// The stability tests' fixture and the settings columns of the divergence matrix, over the
// drives of StabilityDrive.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "StabilityDrive.h"
#include "fixtures/MeshBuilders.h"

namespace stabilitytest {

// One settings column of the matrix: a name and what it changes from the defaults.
struct SettingsCase {
    const char* name;
    std::function<void(BrushSettings&)> apply;
};

// A function-local static, built on the first call, so every caller shares one vector and
// references returned by settingsNamed stay valid for the rest of the program.
inline const std::vector<SettingsCase>& allSettings() {
    static const std::vector<SettingsCase> cases = {
        {"defaults", [](BrushSettings&) {}},
        {"clothStrength 2",
         [](BrushSettings& s) {
             s.clothStrength = 2.0f;
         }},
        {"clothStrength 4",
         [](BrushSettings& s) {
             s.clothStrength = 4.0f;
         }},
        {"clothStrength 8",
         [](BrushSettings& s) {
             s.clothStrength = 8.0f;
         }},
        {"damping 0",
         [](BrushSettings& s) {
             s.damping = 0.0f;
         }},
        {"damping 1",
         [](BrushSettings& s) {
             s.damping = 1.0f;
         }},
        {"damping 0, clothStrength 4",
         [](BrushSettings& s) {
             s.damping = 0.0f;
             s.clothStrength = 4.0f;
         }},
        {"damping 1, clothStrength 4",
         [](BrushSettings& s) {
             s.damping = 1.0f;
             s.clothStrength = 4.0f;
         }},
        {"iterations 1, damping 0",
         [](BrushSettings& s) {
             s.iterations = 1;
             s.damping = 0.0f;
         }},
        {"iterations 1",
         [](BrushSettings& s) {
             s.iterations = 1;
         }},
        {"iterations 2",
         [](BrushSettings& s) {
             s.iterations = 2;
         }},
        {"iterations 7",
         [](BrushSettings& s) {
             s.iterations = 7;
         }},
        {"iterations 100",
         [](BrushSettings& s) {
             s.iterations = 100;
         }},
        {"pressure 2",
         [](BrushSettings& s) {
             s.pressureEnabled = true;
             s.pressure = 2.0f;
         }},
        {"pressure -2",
         [](BrushSettings& s) {
             s.pressureEnabled = true;
             s.pressure = -2.0f;
         }},
        {"gravity with ground",
         [](BrushSettings& s) {
             s.gravityEnabled = true;
             s.groundCollision = true;
         }},
    };
    return cases;
}

// Linear search by exact name. A miss adds a non-fatal failure and returns the first entry, so
// callers always get a usable reference and the run goes on.
inline const SettingsCase& settingsNamed(const std::string& name) {
    for (const SettingsCase& c : allSettings()) {
        if (name == c.name) return c;
    }
    ADD_FAILURE() << "no settings case named " << name;
    return allSettings().front();
}

class StabilityFixture : public ::testing::Test, public StabilityDriver {
public:
    // With 30 events, RunResult's first-ten window (events 0 to 9) and last-ten window (events 20
    // to 29) are disjoint, with ten events between them.
    static constexpr int kEvents = 30;

    // resetScene sets ip, and TearDown dereferences it, so SetUp must run before any test body or
    // teardown.
    void SetUp() override { resetScene(); }
    void TearDown() override {
        theHold.ClearHistory();
        ip->Reset();
    }

    // `events` events of `drive` on `mesh` with `settings` applied to the defaults. `configure`
    // runs on the built state after the settings, before the first event.
    RunResult run(const Mesh& mesh, const SettingsCase& settings, Drive drive,
                  const std::function<void(ClothMouseProc&)>& configure = {}, int events = kEvents) {
        // The settings case is applied first, so configure can override it, for example
        // clothStrength or exactSolver. The driver itself forces pressureEnabled on for the
        // Pressure drive after both steps.
        const RunResult r = StabilityDriver::run(
            mesh,
            [&](ClothMouseProc& c) {
                settings.apply(c.settings);
                if (configure) configure(c);
            },
            drive, events);
        // This is non-fatal. The result is still returned, and because aimed is part of passes(),
        // the caller's own check also fails.
        EXPECT_TRUE(r.aimed) << "the busiest vertex is off screen";
        return r;
    }
};

inline std::string describe(const std::string& mesh, const std::string& settings, Drive d, const RunResult& r) {
    char line[256];
    // snprintf cuts the line at 255 characters, so very long mesh or settings names are truncated,
    // never overflowed.
    std::snprintf(line, sizeof line, "%-10s %-27s %-15s finite %d (bad event %d) speed first %.3g last %.3g",
                  mesh.c_str(), settings.c_str(), driveName(d), r.finite ? 1 : 0, r.firstBadEvent, r.firstMaxSpeed,
                  r.lastMaxSpeed);
    return line;
}

inline std::string describe(const std::string& mesh, const SettingsCase& s, Drive d, const RunResult& r) {
    return describe(mesh, std::string(s.name), d, r);
}

// The divergence matrix's runs: each named settings column under each drive, 30 events.
inline const std::vector<Drive> kAllDrives = {Drive::Pressure, Drive::CtrlDrag, Drive::Move};

inline std::vector<std::string> allSettingNames() {
    std::vector<std::string> names;
    for (const SettingsCase& c : allSettings()) names.emplace_back(c.name);
    return names;
}

class DivergenceMatrix : public StabilityFixture {
public:
    void runMatrix(const std::string& name, const Mesh& mesh, const std::vector<std::string>& settings,
                   const std::vector<Drive>& drives = kAllDrives) {
        // Every settings and drive pair runs even after one fails, since only EXPECT checks are
        // used. Each run builds a fresh node through buildOn.
        for (const std::string& s : settings) {
            for (Drive d : drives) {
                const SettingsCase& sc = settingsNamed(s);
                const RunResult r = run(mesh, sc, d);
                const std::string line = describe(name, sc, d, r);
                std::printf("%s\n", line.c_str());
                EXPECT_TRUE(r.passes()) << line;
            }
        }
    }
};

}  // namespace stabilitytest
