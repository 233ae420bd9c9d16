#pragma once
// The base of the STEP entity classes, the template that links each class to its STEP
// supertype, the registry of prototypes by keyword, and the measure conversion shared by the
// entity operations.
//
// Each entity type is one class; one immutable prototype per class lives in the registry and the
// evaluator calls its operations. The supertypes list holds the direct STEP supertypes only:
// first the one whose class is the parent class, then any further ones. The operations mask says
// which operations the class declares itself (OP_*); the evaluator reads only OP_EVALUATE_COMPLEX.

#include "exchange/step/P21Data.h"
#include "exchange/step/P21Result.h"
#include "exchange/step/P21Value.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CSTEPEvaluator;

// Hash of keyword maps that also looks up by string_view, so a lookup copies no text.
struct SP21KeywordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The attribute values of the parts of one complex instance, by part keyword.
using SP21PartialRecords = std::unordered_map<std::string, std::vector<SP21Result>, SP21KeywordHash, std::equal_to<>>;

class CSTEPEntity : public CObject {
    DECLARE_DYNAMIC(CSTEPEntity)
public:
    enum : std::int32_t { OP_EVALUATE = 1, OP_EVALUATE_COMPLEX = 2, OP_LINK_PASS = 4, OP_POST_PASS = 8 };

    const std::string& GetKeyword() const { return m_keyword; }
    const std::vector<std::string>& GetSupertypes() const { return m_supertypes; }
    std::int32_t GetMask() const { return m_mask; }

    // The value of a simple instance from its attribute values in STEP order. Default: empty.
    virtual SP21Result Evaluate(const std::vector<SP21Result>& attributes) const;
    // The value of a complex instance from its partial records; the entry of this type starts
    // with the attributes of its supertypes' parts. Default: empty.
    virtual SP21Result EvaluateComplex(const SP21PartialRecords& parts) const;
    // Before any evaluation, on the parsed typed parameter of an instance: may register relations
    // between instances with the evaluator. Default: nothing.
    virtual void LinkPass(std::uint64_t instance, SP21Node& typed, CSTEPEvaluator& evaluator) const;
    // After all values are built: the own value and, per attribute, the referenced instance's
    // value or null. Default: nothing.
    virtual void PostPass(SP21Result& own, const std::vector<SP21Result*>& referenced) const;

protected:
    CSTEPEntity() = default;

    std::string m_keyword;
    std::vector<std::string> m_supertypes;
    std::int32_t m_mask = 0;
};

// The operations an entity class declares itself are free functions found by argument-dependent
// lookup on the class (declared next to the table of classes); a class whose mask lacks the
// operation inherits its parent's. These fallbacks serve classes whose operation is not built.
template <class Entity>
SP21Result StepEvaluate(const Entity&, const std::vector<SP21Result>&)
{
    return {};
}
template <class Entity>
SP21Result StepEvaluateComplex(const Entity&, const SP21PartialRecords&)
{
    return {};
}
template <class Entity>
void StepLinkPass(const Entity&, std::uint64_t, SP21Node&, CSTEPEvaluator&)
{
}
template <class Entity>
void StepPostPass(const Entity&, SP21Result&, const std::vector<SP21Result*>&)
{
}

// Stands between an entity class and its parent (CSTEPEntity for a root type, else the class of
// its first STEP supertype). N is the mask of the operations the class declares itself; further
// lists the other direct supertypes, separated by commas.
template <std::int32_t N, class Entity, class Parent>
class CSTEPEntityBase : public Parent {
protected:
    explicit CSTEPEntityBase(const char* keyword, const char* further = "")
    {
        std::string parentKeyword;
        if constexpr (!std::is_same_v<Parent, CSTEPEntity>)
            parentKeyword = this->m_keyword;
        this->m_keyword = keyword;
        this->m_mask = N;
        this->m_supertypes.clear();
        if (!parentKeyword.empty())
            this->m_supertypes.push_back(std::move(parentKeyword));
        std::string_view rest = further ? further : "";
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view token = rest.substr(0, comma);
            if (!token.empty())
                this->m_supertypes.emplace_back(token);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }

public:
    SP21Result Evaluate(const std::vector<SP21Result>& attributes) const override
    {
        if constexpr ((N & CSTEPEntity::OP_EVALUATE) != 0)
            return StepEvaluate(static_cast<const Entity&>(*this), attributes);
        else
            return Parent::Evaluate(attributes);
    }
    SP21Result EvaluateComplex(const SP21PartialRecords& parts) const override
    {
        if constexpr ((N & CSTEPEntity::OP_EVALUATE_COMPLEX) != 0)
            return StepEvaluateComplex(static_cast<const Entity&>(*this), parts);
        else
            return Parent::EvaluateComplex(parts);
    }
    void LinkPass(std::uint64_t instance, SP21Node& typed, CSTEPEvaluator& evaluator) const override
    {
        if constexpr ((N & CSTEPEntity::OP_LINK_PASS) != 0)
            StepLinkPass(static_cast<const Entity&>(*this), instance, typed, evaluator);
        else
            Parent::LinkPass(instance, typed, evaluator);
    }
    void PostPass(SP21Result& own, const std::vector<SP21Result*>& referenced) const override
    {
        if constexpr ((N & CSTEPEntity::OP_POST_PASS) != 0)
            StepPostPass(static_cast<const Entity&>(*this), own, referenced);
        else
            Parent::PostPass(own, referenced);
    }
};

// Prototypes by keyword, compared exactly and case-sensitively. Owns its prototypes.
class CSTEPEntityRegistry {
public:
    // A keyword that is already registered keeps its first prototype.
    void Add(std::unique_ptr<const CSTEPEntity> prototype);
    const CSTEPEntity* Find(std::string_view keyword) const;
    std::size_t Size() const { return m_prototypes.size(); }
    // In the order they were added.
    const std::vector<std::unique_ptr<const CSTEPEntity>>& Prototypes() const { return m_prototypes; }

private:
    std::vector<std::unique_ptr<const CSTEPEntity>> m_prototypes;
    std::unordered_map<std::string, const CSTEPEntity*, SP21KeywordHash, std::equal_to<>> m_byKeyword;
};

// The process-wide registry of the entity types the reader understands, built from its table on
// first use (thread-safe) and immutable afterwards.
const CSTEPEntityRegistry& GetStepEntityRegistry();

// x × factor × the power of ten of the SI prefix (codes 2 exa .. 17 atto; any other: 1).
double ConvertMeasure(const SP21Unit& unit, double x);
