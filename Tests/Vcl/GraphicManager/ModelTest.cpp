// The style record's algebra, reference counts and the object list.

#include "Tests/Vcl/GraphicManager/TestHost.h"

#include <gtest/gtest.h>

using namespace gmtest;

TEST(Properties, IntersectApplyAssign)
{
    TProperties a;
    a.Names << PN_FILL_COLOR << PN_FILL_STYLE << PN_PEN_COLOR;
    a.FillColor = clRed;
    a.FillStyle = bsSolid;
    a.PenColor = clBlue;
    TProperties b;
    b.Names << PN_PEN_COLOR << PN_PEN_WIDTH;
    b.PenColor = clLime;
    b.PenWidth = 2;

    // Only names held by both operands survive, here PN_PEN_COLOR alone; fields whose name drops
    // out read as defaults, clNone and width 1.
    const TProperties common = a & b;
    EXPECT_EQ(common.Names.Bits(), 1 << PN_PEN_COLOR);
    EXPECT_EQ(common.PenColor, clLime); // the right operand's value
    EXPECT_EQ(common.FillColor, clNone);
    EXPECT_EQ(common.PenWidth, 1);

    // The union takes the right operand where both hold a name, so the pen turns clLime while a's
    // fill stays.
    const TProperties applied = a | b;
    EXPECT_EQ(
        applied.Names.Bits(), (1 << PN_FILL_COLOR) | (1 << PN_FILL_STYLE) | (1 << PN_PEN_COLOR) | (1 << PN_PEN_WIDTH));
    EXPECT_EQ(applied.FillColor, clRed);
    EXPECT_EQ(applied.PenColor, clLime);
    EXPECT_EQ(applied.PenWidth, 2);

    // Through a second name, as code that meets its own object does.
    TProperties self(a);
    const TProperties& same = self;
    // Operand and target are one object here, so an operator that reset its target before reading
    // the operand would lose the values.
    self &= same;
    self |= same;
    self = same;
    EXPECT_EQ(self.Names, a.Names);
    EXPECT_EQ(self.FillColor, clRed);

    TProperties withFont;
    withFont.Names << PN_FONT << PN_PEN_COLOR;
    withFont.Font = std::make_unique<TFont>();
    withFont.Font->Name = "Serif";
    // The font sits behind a unique_ptr, so copying the record has to clone it: equal name,
    // different address.
    TProperties copy(withFont);
    ASSERT_TRUE(copy.Font);
    EXPECT_NE(copy.Font.get(), withFont.Font.get());
    EXPECT_EQ(copy.Font->Name, "Serif");
    // b lacks PN_FONT, so the intersection must drop both the name and the owned font, or the
    // record would no longer be valid.
    copy &= b;
    EXPECT_FALSE(copy.Font);
    EXPECT_FALSE(copy.Names.Contains(PN_FONT));
    EXPECT_TRUE(copy.IsValid());

    TPropertyNames names;
    // Names occupy bits 0 to 6, so 7 is the first value refused, whereas the constructor from bits
    // masks the surplus: 0xFF becomes 0x7F.
    EXPECT_THROW(names << static_cast<TPropertyName>(7), std::out_of_range);
    EXPECT_EQ(TPropertyNames(0xFF).Bits(), 0x7F);
}

namespace {

int destroyed = 0;

class Spy : public TRectangle {
public:
    using TRectangle::TRectangle;
    ~Spy() override { ++destroyed; }
};

} // namespace

TEST(ObjectList, ReferencesAndOrder)
{
    TestHost host;
    destroyed = 0;
    // A new object starts with one reference, owned by its creator, which is given back by the
    // Release at the end.
    auto* a = new Spy(&host);
    Drag(*a, 10, 10, 100, 100);
    EXPECT_EQ(a->GetRefCount(), 1);
    {
        TGraphicObjectList list;
        list.Add(a);
        EXPECT_EQ(a->GetRefCount(), 2);
        TGraphicObjectList other;
        list.CopyTo(other);
        EXPECT_EQ(a->GetRefCount(), 3);
        TGraphicObjectList third;
        // Moving hands the reference over, so the count stays at 3: creator, list and third.
        other.MoveTo(third);
        EXPECT_EQ(other.Count(), 0);
        EXPECT_EQ(a->GetRefCount(), 3);

        // Same class and same box as a, so the lookup must go by identity.
        auto* foreign = new Spy(&host);
        Drag(*foreign, 10, 10, 100, 100);
        try {
            list.Remove(foreign);
            ADD_FAILURE() << "no exception";
        } catch (const EGraphicObjectListError& e) {
            EXPECT_STREQ(
                e.what(), "'TGraphicObjectList::Delete()': The 'GraphicObject' param specified\ncould not be found");
        }
        EXPECT_EQ(list.Count(), 1);
        // This drops the only reference, which shows that the failed removal neither took nor
        // released one.
        foreign->Release();
        EXPECT_EQ(destroyed, 1);

        list.Remove(a);
        EXPECT_EQ(a->GetRefCount(), 2);
    }
    // Leaving the scope destroyed third, which released the last list reference.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(destroyed, 2);
}
