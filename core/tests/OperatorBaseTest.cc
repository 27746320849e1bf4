/*
 * Tests a base class that stores inputs and outputs, through a derived operator that makes each
 * output twice its input. Inputs are either copied or borrowed, Execute fills the outputs, and Put
 * hands out copies of them. Counting the live objects before and after each step shows that the
 * operator frees its own copies and outputs and leaves borrowed inputs to their owner.
 */
#include "core/OperatorBase.hh"
#include "core/tests/TestSupport.hh"

#include <gtest/gtest.h>

#include <memory>

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

// Counts the objects alive, to see who frees what.
struct Tracked {
    static int live;
    int value;
    Tracked() : value(0) { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    // The default assignment copies the value and rightly leaves the count alone, as no object is
    // made or ended.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// Outputs are twice the inputs, as a derived operation would make them.
class Doubler : public OperatorBase<Tracked, Tracked> {
public:
    void Execute() {
        // Without this a second run would append to the old outputs, and Put(0) would still give
        // the first result. The new objects pushed below pass to the base, which deletes them.
        ClearOutput();
        for (Tracked* in : _Inputs) {
            Tracked* out = new Tracked();
            out->value = 2 * in->value;
            _Outputs.push_back(out);
        }
    }
    void AppendEmptySlot() { _Outputs.push_back(NULL); }
};

Tracked WithValue(int v) {
    Tracked t;
    t.value = v;
    return t;
}

}  // namespace

TEST(OperatorBase, OutputsAreHandedOutAsCopies) {
    Doubler op;
    op.SetInput(WithValue(3));
    op.SetInput(WithValue(5));
    op.Execute();
    ASSERT_EQ(op.OutputObjNumber(), 2u);
    Tracked first = op.Put(0);
    EXPECT_EQ(first.value, 6);
    EXPECT_EQ(op.Put(1).value, 10);
    // Changes the caller's copy only; a second Put still gives 6.
    first.value = 99;
    EXPECT_EQ(op.Put(0).value, 6);
}

TEST(OperatorBase, PutBeyondTheOutputs) {
    const std::vector<std::string> tooLarge = {
        "OperatorBase::Put(index)",
        "The index is too large.",
        "The present size of the output storage is 2.",
        "To avoid causing errors,",
        "a data object initialized by the constructor is returned.",
    };
    struct Case {
        const char* name;
        int outputs;
        UInt4 index;
        bool reported;
    } cases[] = {
        {"no outputs", 0, 0, false},
        {"no outputs, far index", 0, 7, false},
        {"just past two outputs", 2, 2, true},
        {"well past two outputs", 2, 3, true},
    };
    // Whether a report appears depends on there being outputs, not on how far off the index is:
    // with none, index 7 is as quiet as 0. Either way the caller gets a default object, with value
    // 0.
    for (const Case& k : cases) {
        Doubler op;
        for (int i = 0; i < k.outputs; ++i) op.SetInput(WithValue(1 + i));
        op.Execute();
        // Starts at -1 so that the 0 expected below must come from Put.
        Tracked got = WithValue(-1);
        std::string out = Captured([&] { got = op.Put(k.index); });
        EXPECT_EQ(got.value, 0) << k.name;
        EXPECT_EQ(Lines(out), k.reported ? tooLarge : std::vector<std::string>()) << k.name;
    }

    // A derived class may leave an output slot empty.
    Doubler op;
    op.AppendEmptySlot();
    Tracked got = WithValue(-1);
    EXPECT_EQ(Captured([&] { got = op.Put(0); }), "");
    EXPECT_EQ(got.value, 0);
}

TEST(OperatorBase, SetInputCopiesAndSetInputPBorrows) {
    Doubler op;
    Tracked copied = WithValue(1), borrowed = WithValue(2);
    op.SetInput(copied);
    op.SetInputP(&borrowed);
    // Both originals change after being handed over but before Execute. The copied input stays at
    // 1, while the borrowed one is seen as 20 and doubled to 40.
    copied.value = 10;
    borrowed.value = 20;
    ASSERT_EQ(op.InputObjNumber(), 2u);
    EXPECT_EQ(op.PutInput(0)->value, 1);
    EXPECT_EQ(op.PutInput(1), &borrowed);
    op.Execute();
    EXPECT_EQ(op.Put(1).value, 40);

    // Starts non-null, so the null checked below has to come from PutInput.
    Tracked* missing = &borrowed;
    std::string out = Captured([&] { missing = op.PutInput(2); });
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"OperatorBase::PutInput(index)", "The index is too large.",
                                                    "The present size of the input storage is 2."}));
}

TEST(OperatorBase, ClearFreesOwnedInputsAndOutputsOnly) {
    const int before = Tracked::live;
    Tracked borrowed = WithValue(4);
    Doubler op;
    op.SetInput(WithValue(3));
    op.SetInputP(&borrowed);
    op.Execute();
    EXPECT_EQ(Tracked::live, before + 1 + 1 + 2);  // borrowed, owned copy, two outputs

    op.ClearOutput();
    EXPECT_EQ(op.OutputObjNumber(), 0u);
    EXPECT_EQ(op.InputObjNumber(), 2u);
    // Only the outputs are gone. The borrowed object and the operator's copy remain, so Execute
    // can run again on the same inputs.
    EXPECT_EQ(Tracked::live, before + 2);
    op.Execute();
    EXPECT_EQ(op.Put(1).value, 8);

    op.Clear();
    EXPECT_EQ(op.InputObjNumber(), 0u);
    EXPECT_EQ(op.OutputObjNumber(), 0u);
    // Now the owned copy is gone too. The borrowed object lives on the stack, and deleting it here
    // would be an error.
    EXPECT_EQ(Tracked::live, before + 1);
    EXPECT_EQ(borrowed.value, 4);

    // The operator is fit for another run after Clear.
    op.SetInput(WithValue(7));
    op.Execute();
    EXPECT_EQ(op.Put(0).value, 14);
}

TEST(OperatorBase, DestroyingThroughTheBaseFreesWhatTheOperatorOwns) {
    const int before = Tracked::live;
    Tracked borrowed = WithValue(9);
    {
        // Held by a pointer to the base, so the cleanup at the end of the block depends on a
        // virtual destructor.
        std::unique_ptr<OperatorBase<Tracked, Tracked> > op(new Doubler());
        op->SetInput(WithValue(1));
        op->SetInput(WithValue(2));
        op->SetInputP(&borrowed);
        static_cast<Doubler*>(op.get())->Execute();
        // One borrowed object, two owned copies and three outputs.
        EXPECT_EQ(Tracked::live, before + 1 + 2 + 3);
    }
    EXPECT_EQ(Tracked::live, before + 1);
    EXPECT_EQ(borrowed.value, 9);
}

TEST(OperatorBase, VectorInstanceCopiesItsInputs) {
    // The base is used directly here. With no Execute there are no outputs, and Put falls back on
    // an empty vector.
    OperatorBase<std::vector<Double>, std::vector<Double> > op;
    std::vector<Double> v = {1.0, 2.0};
    op.SetInput(v);
    op.SetInputP(&v);
    v.push_back(3.0);
    EXPECT_EQ(*op.PutInput(0), (std::vector<Double>{1.0, 2.0}));
    // The borrowed input is v itself, so it shows the element pushed after it was handed over.
    EXPECT_EQ(op.PutInput(1)->size(), 3u);
    EXPECT_TRUE(op.Put(0).empty());
}
