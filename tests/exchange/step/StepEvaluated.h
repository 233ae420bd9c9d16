#pragma once
// A small file evaluated as the STEP entity tests use it: the records are parsed, their entities
// generated, and an instance evaluated with everything it reaches, as from a root.

#include "exchange/step/STEPEvaluator.h"
#include "tests/exchange/step/P21Parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct SEvaluated {
    CSTEPEvaluator evaluator;
    explicit SEvaluated(std::string_view records)
    {
        SP21File file = ParseP21(P21Data(records));
        evaluator.GenerateEntities(file);
    }
    std::uint32_t At(std::uint64_t number) const { return evaluator.IndexOf(number); }
    const SP21Result& Eval(std::uint64_t number)
    {
        const std::uint32_t index = At(number);
        evaluator.EvaluateAll(evaluator.ComputeLevels(index));
        return evaluator.Result(index);
    }
    // The geometry the instance evaluates to, or null for any other value.
    const CGeo* Geo(std::uint64_t number)
    {
        const SP21Result& r = Eval(number);
        return r.Index() == SP21Result::GEOMETRY ? r.GetGeometry().get() : nullptr;
    }
};

// The STEP message f fails with, or "no failure".
inline std::string FailureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CSTEPException& e) {
        return e.StepMessage();
    }
    return "no failure";
}

// An evaluated point against its expected coordinates.
inline void ExpectNear(const CVertex& p, double x, double y, double z, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}
