// Runs a table of edits of one well-formed layer record through the validator, set up as for a support query.
#pragma once

#include "core/network/Layers.h"
#include "validation/ModelValidator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace test {

using namespace DlSystem;
using namespace DlSystem::LayerDescriptor;

using ShapeList = std::vector<Dims>;

constexpr unsigned kPasses = 0;

// A span without data: reading one would crash.
inline SpanPtr Shaped(Dims dims)
{
    return std::make_shared<Span>(std::move(dims), Precision::Float32, nullptr, 0);
}

// The layer is named "L", its inputs "in0", "in1"... and its outputs "out0", "out1"...
template <typename Layer>
struct Sample {
    std::string Answer()
    {
        DnnValidation::ModelValidator validator;
        validator.AddConstraint(DnnValidation::RuntimeTarget::Gpu, DnnValidation::ProcessorTarget::SOC6);

        std::deque<Const> sources;
        Names inputs;
        for (const Dims& dims : in) {
            inputs.list.push_back("in" + std::to_string(sources.size()));
            validator.ValidatePermissive(&sources.emplace_back(0, inputs.list.back(), dims, nullptr));
        }
        Names outputs;
        while (outputs.list.size() < out.size())
            outputs.list.push_back("out" + std::to_string(outputs.list.size()));

        static_cast<Descriptor&>(layer) = Layer("L", out, 0, inputs, outputs);
        return validator.ValidatePermissive(&layer);
    }

    Layer layer{"", {}, 0, {}, {}};
    ShapeList in;
    ShapeList out;
};

// Statements on `l`, the record, and on `in` and `out`, the shapes of its inputs and outputs.
#define WITH(...)                                                                                                      \
    []([[maybe_unused]] auto& l, [[maybe_unused]] ShapeList& in, [[maybe_unused]] ShapeList& out) { __VA_ARGS__; }

template <typename Layer>
using Edit = void (*)(Layer&, ShapeList&, ShapeList&);

template <typename Layer>
struct Row {
    Edit<Layer> edit;
    unsigned code;
    const char* text = "";
    int line = __builtin_LINE();
};

inline void ExpectAnswer(const std::string& answer, unsigned code, const char* text)
{
    if (code == kPasses) {
        EXPECT_EQ(answer, "");
        return;
    }
    EXPECT_THAT(answer, testing::StartsWith("error_code=" + std::to_string(code) + ";"));
    EXPECT_THAT(answer, testing::HasSubstr(text));
}

// The list cut to each shorter length, and with each shape replaced by empty and huge ones of every rank.
inline std::vector<ShapeList> Damaged(const ShapeList& shapes)
{
    std::vector<ShapeList> lists;
    for (size_t i = 0; i < shapes.size(); ++i) {
        lists.emplace_back(shapes.begin(), shapes.begin() + static_cast<ptrdiff_t>(i));
        for (size_t rank = 0; rank <= 5; ++rank) {
            for (const size_t size : {size_t{0}, size_t{1}, SIZE_MAX})
                lists.emplace_back(shapes)[i].assign(rank, size);
        }
    }
    lists.push_back(shapes);
    return lists;
}

// `base` makes the record that each row then edits. Whatever its shapes, it must also get an answer from a rule: an
// index out of range would crash, or come back as a standard exception, which has no code.
template <typename Layer>
void ExpectRules(Edit<Layer> base, const std::vector<Row<Layer>>& rows)
{
    Sample<Layer> sample;
    base(sample.layer, sample.in, sample.out);

    for (const Row<Layer>& row : rows) {
        SCOPED_TRACE("the row on line " + std::to_string(row.line));
        Sample<Layer> edited = sample;
        row.edit(edited.layer, edited.in, edited.out);
        ExpectAnswer(edited.Answer(), row.code, row.text);
    }

    for (const ShapeList& in : Damaged(sample.in)) {
        for (const ShapeList& out : Damaged(sample.out)) {
            const std::string answer = Sample<Layer>{sample.layer, in, out}.Answer();
            ASSERT_NE(answer.rfind("error_code=0;", 0), 0U) << sample.layer.GetType() << ": " << answer;
        }
    }
}

} // namespace test
