/*
 * Tests of the plug-in's HUD functions, run through the same numeric ids and argument records a
 * script call uses. The fixture starts the game, gives it a current player and keeps that player's
 * HUD tree. Its helpers turn a call into a typed C++ value and check the result count and type on
 * the way. Tests then compare what the getters answer with values worked by hand, and in places
 * look through a handle at the engine object itself. The result array is shared by the calls, so a
 * handle has to be copied out before the next call writes over it. A second fixture adds an OpenGL
 * device and a renderer, so that components made by the plug-in can be checked as pixels.
 */
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "files/ResourceTestSupport.h"
#include "foundation/GFXColor.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "renderer/Renderer.h"
#include "renderer/RendererHUDManager.h"
#include "tests/SmallStack.h"
#include "tests/graphics/resources/FontTestSupport.h"
#include "tests/renderer/HUDGLTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace AINativeAPI_HUDTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

// API ids of the hud package.
namespace Id {
// An id picks the callback in Call and pCall. The kind in a name does not limit the component it
// may be used on: tests below call setLabelText on a button and setLabelFont on a check.
constexpr unsigned int newComponent = 0x11603C8Cu;
constexpr unsigned int newAction = 0x7619A140u;
constexpr unsigned int newTimer = 0xD173E3B4u;
constexpr unsigned int destroyComponent = 0x89B3A1A6u;
constexpr unsigned int destroyAction = 0x97662A9Au;
constexpr unsigned int getComponentCount = 0xE1367778u;
constexpr unsigned int getComponentAt = 0x9E424E8Eu;
constexpr unsigned int setDefaultFont = 0x590EF84Fu;
constexpr unsigned int getDefaultFontName = 0x2F8EF4FBu;
constexpr unsigned int setDefaultTextShadowColor = 0xB38F7B17u;
constexpr unsigned int getDefaultTextShadowColor = 0x10251682u;
constexpr unsigned int getComponent = 0x67FEBD1Eu;
constexpr unsigned int setFocus = 0xB8492113u;
constexpr unsigned int getComponentTag = 0x26127090u;
constexpr unsigned int killFocus = 0xE54F4CA2u;
constexpr unsigned int getActionTag = 0xEEB7D82Fu;
constexpr unsigned int getComponentType = 0x08458D30u;
constexpr unsigned int setComponentZOrder = 0x31BC59D2u;
constexpr unsigned int getComponentZOrder = 0x14B7D2CCu;
constexpr unsigned int setComponentContainer = 0x140F5C1Cu;
constexpr unsigned int getComponentContainer = 0x4D124A4Bu;
constexpr unsigned int getComponentOrigin = 0x23F74057u;
constexpr unsigned int setComponentOffscreenOutput = 0x61F82D87u;
constexpr unsigned int setComponentPosition = 0x3D681892u;
constexpr unsigned int getComponentPosition = 0x934358EEu;
constexpr unsigned int setComponentSize = 0x414D8C6Au;
constexpr unsigned int getComponentSize = 0x735BFE73u;
constexpr unsigned int setComponentRotation = 0x52386496u;
constexpr unsigned int getComponentRotation = 0xFC1324EAu;
constexpr unsigned int addComponentEventHandler = 0x4AB9C89Cu;
constexpr unsigned int removeComponentEventHandler = 0x58FEF263u;
constexpr unsigned int getComponentScreenSpaceBottomLeftCorner = 0x74B86E4Du;
constexpr unsigned int getComponentScreenSpaceTopRightCorner = 0xA004AF04u;
constexpr unsigned int getContainerChildCount = 0xB6162D85u;
constexpr unsigned int getContainerChildAt = 0x1866EB74u;
constexpr unsigned int setComponentOpacity = 0xB62AA4ACu;
constexpr unsigned int setComponentBackgroundImage = 0x9D47346Cu;
constexpr unsigned int getComponentBackgroundImageName = 0x48E4CCA0u;
constexpr unsigned int setComponentBackgroundColor = 0x3E2C78DAu;
constexpr unsigned int getComponentBackgroundColor = 0x0119B8CAu;
constexpr unsigned int setComponentForegroundColor = 0xFF6BE478u;
constexpr unsigned int setComponentBorderColor = 0xB3D62D64u;
constexpr unsigned int getComponentBorderColor = 0xB2F80ABBu;
constexpr unsigned int setComponentShapeRoundRectangleCornerRadius = 0x9535F9EAu;
constexpr unsigned int getComponentShapeRoundRectangleCornerRadius = 0xF8125E71u;
constexpr unsigned int setComponentBackgroundImageUVOffset = 0x37267DC3u;
constexpr unsigned int getComponentBackgroundImageUVOffset = 0xF0466A2Au;
constexpr unsigned int getComponentBackgroundImageUVScale = 0x1C488C68u;
constexpr unsigned int getComponentBackgroundImageAddressingMode = 0xF8C133DDu;
constexpr unsigned int setComponentShapeEllipseMinAngle = 0x0A760B16u;
constexpr unsigned int getComponentShapeEllipseMinAngle = 0x66A57FD5u;
constexpr unsigned int getComponentShapeEllipseMaxAngle = 0x80C5D034u;
constexpr unsigned int getComponentBackgroundImageFilteringMode = 0x8752F774u;
constexpr unsigned int setLabelText = 0xC32E827Du;
constexpr unsigned int getLabelText = 0xCC3054FEu;
constexpr unsigned int setLabelTextHeight = 0x5D7FEDC0u;
constexpr unsigned int getLabelTextHeight = 0x787466DEu;
constexpr unsigned int setLabelTextDisplayRange = 0xD98E3345u;
constexpr unsigned int getEditTextDisplayRange = 0xD4E71252u;
constexpr unsigned int setLabelFont = 0x28312D68u;
constexpr unsigned int getButtonText = 0xD6E20B9Du;
constexpr unsigned int setEditText = 0xB1BAA90Cu;
constexpr unsigned int getEditText = 0xAF951E45u;
constexpr unsigned int setEditTextMaxLength = 0xBBA42B3Du;
constexpr unsigned int setEditSecure = 0xF968F3B7u;
constexpr unsigned int setCheckIcons = 0x089E4E84u;
constexpr unsigned int getCheckState = 0xD5D9004Du;
constexpr unsigned int setButtonOnClickAction = 0xEE6E2C50u;
constexpr unsigned int getButtonOnClickAction = 0x1B38F511u;
constexpr unsigned int setEditCursorPosition = 0x203012C4u;
constexpr unsigned int getEditCursorPosition = 0x792D0493u;
constexpr unsigned int getEditTextBeforeCursor = 0xD518F531u;
constexpr unsigned int setLabelTextEncoding = 0x2AF112CEu;
constexpr unsigned int getComponentScreenSpaceCenter = 0x27EB8F38u;
constexpr unsigned int matchComponentScreenSpaceCenter = 0x421E7E1Cu;
constexpr unsigned int getComponentAtPoint = 0x9FA503E7u;
constexpr unsigned int beginActionCommand = 0x7EE31CCDu;
constexpr unsigned int pushActionCommandArgument = 0xDF2046B2u;
constexpr unsigned int endActionCommand = 0x6A64FA3Du;
constexpr unsigned int callAction = 0x0E4A7960u;
constexpr unsigned int finishAction = 0x702FCEC4u;
constexpr unsigned int isActionRunning = 0x9403E47Au;
} // namespace Id

// Absolute tolerance for values that pass through a unit conversion and back. Floats near 90 are
// about 0.0000076 apart, so this allows a dozen rounding steps and still catches a wrong formula.
constexpr float kTolerance = 1e-4f;

// The test plug-in over a running game whose current user has a HUD tree.
class NativeHUDTest : public NativeObjectFixture
{
protected:
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure is asked
    // for again here before pGame is used. The player has to be made before GetCurrentPlayer can
    // hand one out, and the tree comes from that player.
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                      Game::kRuntimeObjectIDFlag),
                  nullptr);
        pUser = pGame->GetCurrentPlayer();
        ASSERT_NE(pUser, nullptr);
        pTree = pUser->GetHUDTree();
        ASSERT_NE(pTree, nullptr);
    }

    Record UserHandle(GamePlayer *user) { return H(user, AIStack::eHandleUser); }

    // A new component of the current user through the plug-in; its handle.
    Record New(uint8_t type, char const *tag = nullptr)
    {
        // The argument count matters, so a missing tag is left out rather than passed as nil. The
        // first argument is a nil user, for which the component lands in the current user's tree.
        if (tag != nullptr)
            Call(Id::newComponent, {Record(), Record(float(type)), Record(tag)});
        else
            Call(Id::newComponent, {Record(), Record(float(type))});
        // Returned by value, because the next call overwrites aResults. It is nil when the plug-in
        // refused to make the component, which callers notice when Component() gives null.
        return aResults[0];
    }
    Record NewAction(char const *tag = nullptr)
    {
        // Two arguments exactly when there is a tag: newAction ignores the tag at any other count,
        // as the enumeration test shows with three.
        if (tag != nullptr)
            Call(Id::newAction, {Record(), Record(tag)});
        else
            Call(Id::newAction, {Record()});
        return aResults[0];
    }

    template <class T> T *Target(Record const &handle, uint32_t kind)
    {
        // The kind is compared before the cast, so a handle of another kind gives null and not a
        // mistyped pointer. The table entry can outlive its object: after a destroy call the
        // pointer found here may name freed memory, and must not be followed.
        Handle const *entry = pStack->GetTemporaryHandle(HandleOf(handle));
        return entry != nullptr && entry->GetKind() == kind ? static_cast<T *>(entry->GetObject()) : nullptr;
    }
    // Null for an unknown handle or one of another kind. Comparing two of these pointers tells
    // whether two handles name the same component, even if the records differ.
    HUDElement *Component(Record const &handle) { return Target<HUDElement>(handle, AIStack::eHandleHUDComponent); }
    HUDAction *Action(Record const &handle) { return Target<HUDAction>(handle, AIStack::eHandleHUDAction); }

    // The numbers a call wrote, checked against its count.
    std::vector<float> Numbers(unsigned int id, std::initializer_list<Record> arguments, int expected)
    {
        // These are EXPECT checks because ASSERT cannot be used in a function that returns a
        // value. The vector gets the expected number of entries even when the count is wrong, so
        // callers may index it without a further check.
        EXPECT_EQ(Call(id, arguments), expected);
        std::vector<float> values;
        for (int i = 0; i < expected; ++i) {
            EXPECT_EQ(aResults[i].GetType(), Record::eTypeNumber) << i;
            values.push_back(aResults[i].GetNumberValue());
        }
        return values;
    }
    std::string Text(unsigned int id, std::initializer_list<Record> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1);
        // Nil gets a text of its own so that it cannot pass for an empty string. Getters differ
        // here: getLabelText answers a destroyed component with "", while getComponentTag answers
        // it with nil.
        if (aResults[0].GetType() != Record::eTypeString)
            return "<not a string>";
        char const *text = aResults[0].GetStringValue();
        return text != nullptr ? text : "";
    }
    bool Flag(unsigned int id, std::initializer_list<Record> arguments)
    {
        // For functions that answer with one boolean. Setters that report success go through here;
        // setters without results go through Set.
        EXPECT_EQ(Call(id, arguments), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeBoolean);
        return aResults[0].GetBooleanValue();
    }
    // Nil written over a result array that held numbers, as one result.
    bool IsNil(unsigned int id, std::initializer_list<Record> arguments)
    {
        // The results are filled with the number 7 first and handed to pCall as they are. A
        // callback that claims one result without writing it would leave the 7 behind, and the
        // type check would then tell it from a written nil.
        aArguments.assign(arguments.begin(), arguments.end());
        for (Record &result : aResults)
            result = Record(7.0f);
        EXPECT_EQ(pCall(id, int(aArguments.size()), aArguments.data(), aResults), 1) << std::hex << id;
        return aResults[0].GetType() == Record::eTypeNil;
    }
    // A setter answers with no results.
    void Set(unsigned int id, std::vector<Record> arguments)
    {
        // Stricter than a bare Call, which is used where the count is not looked at: a setter that
        // pushed even one result fails here.
        EXPECT_EQ(pCall(id, int(arguments.size()), arguments.data(), aResults), 0) << std::hex << id;
    }

    // Both pointers are set in SetUp and borrowed; this fixture deletes neither. A new player made
    // by a test has a tree of its own, which pTree does not follow.
    GamePlayer *pUser = nullptr;
    HUDTree *pTree = nullptr;
};

// ---------------------------------------------------------------------------
// Units: percent, degrees and colour bytes, each stored value worked by hand

struct UnitCase
{
    // Names the row in a failure message, since one test body runs the whole table.
    char const *what;
    unsigned int setter;
    // The numbers passed after the component handle, in the script's units.
    std::vector<float> given;
    unsigned int getter;
    // The expected answer; its size is also the result count the getter has to report.
    std::vector<float> readBack;
};

// Feeds each row through its setter and reads it back. Bytes wrap before limits apply: a corner
// radius of 300 becomes 300 - 256 = 44, which is under the cap of 50 and stays, while 80 fits a
// byte and is capped to 50. For colours 255.9 is cut to 255, -1 wraps to 255 and 256 wraps to 0.
TEST_F(NativeHUDTest, PercentDegreeAndColourConversionsReadBackAsTheTableSays)
{
    UnitCase const cases[] = {
        {"centre position", Id::setComponentPosition, {50, 50}, Id::getComponentPosition, {50, 50}},
        {"quarter position", Id::setComponentPosition, {25, 75}, Id::getComponentPosition, {25, 75}},
        {"size", Id::setComponentSize, {100, 50}, Id::getComponentSize, {100, 50}},
        {"rotation", Id::setComponentRotation, {90}, Id::getComponentRotation, {90}},
        {"full turn", Id::setComponentRotation, {360}, Id::getComponentRotation, {0}},
        {"corner 30", Id::setComponentShapeRoundRectangleCornerRadius, {30},
         Id::getComponentShapeRoundRectangleCornerRadius, {30}},
        {"corner 80 capped", Id::setComponentShapeRoundRectangleCornerRadius, {80},
         Id::getComponentShapeRoundRectangleCornerRadius, {50}},
        {"corner 300 low byte", Id::setComponentShapeRoundRectangleCornerRadius, {300},
         Id::getComponentShapeRoundRectangleCornerRadius, {44}},
        {"corner 0", Id::setComponentShapeRoundRectangleCornerRadius, {0},
         Id::getComponentShapeRoundRectangleCornerRadius, {0}},
        {"ellipse 45", Id::setComponentShapeEllipseMinAngle, {45}, Id::getComponentShapeEllipseMinAngle, {45}},
        {"text height", Id::setLabelTextHeight, {12.5f}, Id::getLabelTextHeight, {12.5f}},
        {"colour bytes", Id::setComponentBackgroundColor, {255, 0, 128, 256}, Id::getComponentBackgroundColor,
         {255, 0, 128, 0}},
        {"colour truncation", Id::setComponentBorderColor, {255.9f, -1, 256, 300}, Id::getComponentBorderColor,
         {255, 255, 0, 44}},
    };
    // One label serves the whole table, shape and colour properties included, so values carry over
    // from row to row. The corner rows expect 30, 50, 44 and 0 in turn, so each of them has to
    // change what the one before stored.
    Record const label = New(HUDElement::kTypeLabel);
    for (UnitCase const &c : cases) {
        std::vector<Record> arguments{label};
        for (float v : c.given)
            arguments.push_back(Record(v));
        // Goes through Set, so each of these setters is also held to returning no results.
        Set(c.setter, arguments);
        std::vector<float> const got = Numbers(c.getter, {label}, int(c.readBack.size()));
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.readBack[i], kTolerance) << c.what << " [" << i << "]";
    }
}

// The round trip above would pass if setter and getter shared the same wrong factor. This one
// looks at the stored fields and so pins each conversion on its own.
TEST_F(NativeHUDTest, StoredFieldsAreInTheHUDsOwnUnits)
{
    Record const label = New(HUDElement::kTypeLabel);
    HUDElement *e = Component(label);
    ASSERT_NE(e, nullptr);
    Call(Id::setComponentPosition, {label, Record(25.0f), Record(75.0f)});
    // HUD space runs from -1 to 1 across the parent, so a position is percent / 50 - 1: 25 gives
    // -0.5 and 75 gives 0.5.
    EXPECT_NEAR(e->GetPosition().x, -0.5f, 1e-6f);
    EXPECT_NEAR(e->GetPosition().y, 0.5f, 1e-6f);
    Call(Id::setComponentSize, {label, Record(100.0f), Record(50.0f)});
    // A size has no offset, just the scale of two units to 100 percent: 100 / 50 = 2 and 50 / 50 =
    // 1.
    EXPECT_NEAR(e->GetSize().x, 2.0f, 1e-6f);
    EXPECT_NEAR(e->GetSize().y, 1.0f, 1e-6f);
    Call(Id::setComponentRotation, {label, Record(90.0f)});
    // Stored in radians: 90 x pi / 180 = 1.5707964.
    EXPECT_NEAR(e->GetRotation(), 1.5707964f, 1e-6f);
    Call(Id::setLabelTextHeight, {label, Record(12.5f)});
    // Text height and corner radius are plain fractions, percent / 100, unlike the size with its
    // two units: 12.5 gives 0.125 and 30 gives 0.3.
    EXPECT_NEAR(e->GetTextHeight(), 0.125f, 1e-7f);
    Call(Id::setComponentShapeRoundRectangleCornerRadius, {label, Record(30.0f)});
    EXPECT_NEAR(e->GetShapeRoundRectangleCornerRadius(), 0.3f, 1e-7f);
    Call(Id::setComponentBackgroundColor, {label, Record(255.0f), Record(0.0f), Record(128.0f), Record(256.0f)});
    // Red is the top byte and alpha the lowest. 255, 0, 128, 256 pack as FF, 00, 80, 00, the alpha
    // of 256 having wrapped to 0.
    EXPECT_EQ(e->GetBackgroundColor().GetR8G8B8A8(), 0xFF008000u);
    // The tree's shadow colour packs the same way.
    Call(Id::setDefaultTextShadowColor, {Record(), Record(255.0f), Record(128.0f), Record(0.0f), Record(300.0f)});
    // The alpha of 300 wraps to 44, which is 2C.
    EXPECT_EQ(pTree->GetDefaultTextShadowColor().GetR8G8B8A8(), 0xFF80002Cu);
    // Called with no arguments at all, and still answered from the current user's tree. Bytes come
    // back as whole numbers, so exact comparison is sound.
    EXPECT_EQ(Numbers(Id::getDefaultTextShadowColor, {}, 4), (std::vector<float>{255, 128, 0, 44}));
}

// ---------------------------------------------------------------------------
// One body under several ids

// Each row: the ids of one property across the component kinds. A value set
// through any setter id reads back through every getter id.
struct AliasRow
{
    // Used in the trace text only; the ids in a row carry no names of their own.
    char const *what;
    // Each setter is followed by a read through the whole getter list, so a row with three setters
    // and four getters makes twelve checks.
    std::vector<unsigned int> setters;
    std::vector<unsigned int> getters;
    int values; // numbers passed after the component; 0: a string, -1: a boolean
};

// Walks the table with one label and checks that the ids of a row share one stored value. A new id
// of a shared property belongs in its row here; the loop needs no change for it.
TEST_F(NativeHUDTest, EveryIdOfASharedCallbackAnswersTheSame)
{
    AliasRow const rows[] = {
        {"text", {0xC32E827Du, 0xA2065704u, 0xA25CC7D1u}, {0xCC3054FEu, 0xAF951E45u, 0xAD188187u, 0xD6E20B9Du}, 0},
        {"text height",
         {0x5D7FEDC0u, 0x4E47E77Cu, 0x1CD46726u, 0x2B91226Cu},
         {0x787466DEu, 0x2A1E59CEu, 0x39DFEC38u, 0xD1BB1484u},
         1},
        {"letter spacing",
         {0x1C5C652Fu, 0x89EF68ABu, 0xE7585063u, 0xA559F6AAu},
         {0xBFF608BAu, 0x9F8289C9u, 0x44F23DF6u, 0x259F3B0Cu, 0xFDAC25F2u},
         1},
        {"line spacing",
         {0x04A1843Cu, 0xF5BC74F7u, 0x1D9E2CD9u, 0x45412B21u},
         {0x058FA3E3u, 0x00EAADB6u, 0x1CB00B06u, 0x532CCA43u, 0x087FB9A4u},
         1},
        {"alignment",
         {0xB6331401u, 0xA89A4372u, 0x9B34B2F3u, 0x6D81B48Du},
         {0xEF2E0256u, 0x06B1030Eu, 0xC229A4A4u, 0x98D76DCCu},
         2},
        {"case",
         {0xAAB41BB3u, 0xE6092A45u, 0x5029FC1Au, 0xFCE4B89Fu},
         {0x98A269AAu, 0x2817D069u, 0x623F8E03u, 0x98BD062Du, 0x4EA6B6DEu},
         1},
        {"encoding",
         {0x2AF112CEu, 0x8254095Cu, 0x2FB86D31u, 0x239848E4u},
         {0x84DA52B2u, 0x787E3FB4u, 0x81932D4Du, 0x7A855EB3u, 0xED8EA591u},
         1},
        {"direction",
         {0xA4B7DBEEu, 0xBA1E8C9Du, 0x89B07D1Cu, 0x7F057B62u},
         {0xFDAACDB9u, 0x1435CCE1u, 0xD0AD6B4Bu, 0x8A53A223u, 0x5FA4E83Cu},
         1},
        {"display range", {0xD98E3345u, 0xD5C9358Du}, {0xCFE3D227u, 0xD4E71252u}, 2},
        {"antialiasing",
         {0xF936556Bu, 0x6C0DD94Eu, 0x294F7C34u, 0x44533B52u, 0x9FBC3D12u},
         {0xEA48594Au, 0xACCCD313u, 0xCDE0AFCDu, 0xC00D67FBu, 0x7C1891A9u},
         -1},
        {"option flag",
         {0xF968F3B7u, 0xA167CC01u, 0xF2A2E8BBu},
         {0x3407DF45u, 0xD5D9004Du, 0xE4CF09D9u},
         -1},
    };
    Record const label = New(HUDElement::kTypeLabel);
    // Counts across rows and is never reset, so neighbouring setters always write different
    // values. A setter that did nothing would leave the previous round's value and fail.
    int round = 0;
    for (AliasRow const &row : rows) {
        for (unsigned int setter : row.setters) {
            // The first round is 1, so numbers start at 1 + 2 = 3. The table has 41 setters and
            // the last round that passes numbers is 33, giving 35 and 36, well inside a byte. The
            // values need not mean anything as an alignment or encoding; they just have to come
            // back unchanged.
            ++round;
            // A value that differs at every round: 3, 4, 5, ... (bytes stay
            // small), alternate booleans, or a text naming the round.
            std::string const text = "round " + std::to_string(round);
            std::vector<Record> arguments{label};
            if (row.values == 0)
                arguments.push_back(Record(text.c_str()));
            else if (row.values < 0)
                arguments.push_back(Record(round % 2 == 0));
            for (int i = 0; i < row.values; ++i)
                arguments.push_back(Record(float(round + 2 + i)));
            Set(setter, arguments);
            for (unsigned int getter : row.getters) {
                // The ids appear in decimal in the trace: 0xC32E827D shows as 3274605181.
                SCOPED_TRACE(std::string(row.what) + " set through " + std::to_string(setter) + " read through " +
                             std::to_string(getter));
                if (row.values == 0) {
                    EXPECT_EQ(Text(getter, {label}), text);
                } else if (row.values < 0) {
                    EXPECT_EQ(Flag(getter, {label}), round % 2 == 0);
                } else {
                    // A row with two values passes consecutive numbers, such as 18 and 19 for the
                    // first alignment setter, so an answer with the two swapped fails as well.
                    std::vector<float> const got = Numbers(getter, {label}, row.values);
                    for (int i = 0; i < row.values; ++i)
                        EXPECT_NEAR(got[size_t(i)], float(round + 2 + i), kTolerance);
                }
            }
        }
    }
}

// Action slots: the first (click, checked) and second (clicked, unchecked,
// changed), read through the button's getters.
TEST_F(NativeHUDTest, ActionSlotSettersOfEveryKindFillTheSameTwoSlots)
{
    // Pairs a setter with the getter that reads the same slot.
    struct SlotRow
    {
        unsigned int setter;
        unsigned int getter;
    };
    SlotRow const rows[] = {
        {0xEE6E2C50u, 0x1B38F511u}, // setButtonOnClickAction, getButtonOnClickAction
        {0xF4DD42D7u, 0x1B38F511u}, // setCheckOnCheckedAction
        {0xA51EEC97u, 0xB3730DF5u}, // setButtonOnClickedAction, getButtonOnClickedAction
        {0xB42A5BBFu, 0xB3730DF5u}, // setCheckOnUncheckedAction
        {0xBFEC11DFu, 0xB3730DF5u}, // setEditOnChangedAction
    };
    // A button stands in for check and edit too: their setters are accepted on it and fill the
    // same two slots.
    Record const button = New(HUDElement::kTypeButton);
    for (SlotRow const &row : rows) {
        // A fresh action for each row, so what an earlier row left in the slot cannot satisfy this
        // one.
        Record const action = NewAction();
        Call(row.setter, {button, action});
        Call(row.getter, {button});
        // The objects behind the handles are compared, not the records, since the getter writes a
        // handle record of its own.
        EXPECT_EQ(Action(aResults[0]), Action(action)) << std::hex << row.setter;
        // An invalid action leaves the slot as it was.
        Call(row.setter, {button, Record()});
        Call(row.getter, {button});
        EXPECT_EQ(Action(aResults[0]), Action(action)) << std::hex << row.setter;
    }
}

// ---------------------------------------------------------------------------
// Destruction

TEST_F(NativeHUDTest, DestroyingAContainerInvalidatesItsHandlesAndItsChildrens)
{
    // Destroys a container with a focused button inside and then uses both stale handles.
    // Destruction has to take the child along, clear the focus and leave the handles harmless to
    // call with.
    Record const container = New(HUDElement::kTypeContainer, "Box");
    Record const child = New(HUDElement::kTypeButton, "Child");
    // The child comes first and its new container second.
    EXPECT_TRUE(Flag(Id::setComponentContainer, {child, container}));
    EXPECT_EQ(Numbers(Id::getComponentCount, {UserHandle(pUser)}, 1), std::vector<float>{2});
    Call(Id::setFocus, {child});
    // Checked before the destroy call, so that the null focus afterwards really is a change.
    // Component(child) may be called here because the child still exists.
    ASSERT_EQ(pTree->GetFocusedElement(), Component(child));

    Call(Id::destroyComponent, {container});
    // Both components are gone, from 2 to 0, although one alone was named.
    EXPECT_EQ(Numbers(Id::getComponentCount, {UserHandle(pUser)}, 1), std::vector<float>{0});
    EXPECT_EQ(pTree->GetFocusedElement(), nullptr);
    // Both handles still name the freed addresses; every callback must see
    // no component there (AddressSanitizer reports any read).
    for (Record const &dead : {container, child}) {
        EXPECT_TRUE(IsNil(Id::getComponentType, {dead}));
        EXPECT_TRUE(IsNil(Id::getComponentTag, {dead}));
        // The setters are called for their side effects alone; a write to the freed component is
        // what they must not do.
        Call(Id::setLabelText, {dead, Record("x")});
        Call(Id::setComponentPosition, {dead, Record(1.0f), Record(2.0f)});
        EXPECT_EQ(Text(Id::getLabelText, {dead}), "");
        // The answer for no component: HUD position 0, 0 converted to percent, (0 + 1) x 50 = 50.
        EXPECT_EQ(Numbers(Id::getComponentPosition, {dead}, 2), (std::vector<float>{50, 50}));
        // Destroying a second time through the same handle has to do nothing.
        Call(Id::destroyComponent, {dead});
    }
    // The lookup by tag has to forget the child as well as the handle does.
    EXPECT_TRUE(IsNil(Id::getComponent, {Record(), Record("Child")}));
}

// Puts one action in three places, an event handler, a click slot and a timer, and expects
// destroying it to empty them all. A pointer left in one of these would name a freed action.
TEST_F(NativeHUDTest, DestroyingAnActionEmptiesTheSlotsThatHeldIt)
{
    Record const button = New(HUDElement::kTypeButton);
    HUDElement *e = Component(button);
    Record const action = NewAction("Go");
    // Valid until destroyAction below. After that the checks compare the slots with null and never
    // look at this pointer again. The button itself lives on, so e can still be read.
    HUDAction *a = Action(action);
    // The script's event numbers start at 1; 7 is the handler for gaining focus.
    Call(Id::addComponentEventHandler, {button, Record(7.0f), action});
    Call(Id::setButtonOnClickAction, {button, action});
    Call(Id::newTimer, {Record()});
    // There is no shorthand for timers, so the kind is given here. The tick action is then set on
    // the object directly and not through the plug-in.
    HUDTimer *timer = Target<HUDTimer>(aResults[0], AIStack::eHandleHUDTimer);
    ASSERT_NE(timer, nullptr);
    timer->SetOnTickAction(a);
    ASSERT_EQ(e->GetEventHandler(HUDElement::kEventHandlerOnGainFocus), a);

    Call(Id::destroyAction, {action});
    EXPECT_EQ(e->GetEventHandler(HUDElement::kEventHandlerOnGainFocus), nullptr);
    EXPECT_EQ(e->GetActionSlotA(), nullptr);
    EXPECT_EQ(timer->GetOnTickAction(), nullptr);
    // The same slot is seen from the script's side, where empty reads as nil.
    EXPECT_TRUE(IsNil(Id::getButtonOnClickAction, {button}));
    // The action's own handle is stale now and must answer nil without reading the freed action.
    EXPECT_TRUE(IsNil(Id::getActionTag, {action}));
    EXPECT_TRUE(pTree->CheckValidity());
    // Focus handlers run nothing now.
    EXPECT_TRUE(Flag(Id::setFocus, {button}));
}

// ---------------------------------------------------------------------------
// The tree

TEST_F(NativeHUDTest, CreationTagsCountsAndEnumeration)
{
    Record const first = New(HUDElement::kTypeLabel, "Title");
    // The tag is what gets this refused: 4 is not among the invalid type numbers tried below. Tags
    // are unique within the tree, so the lookup that follows still finds the first label.
    EXPECT_TRUE(IsNil(Id::newComponent, {Record(), Record(4.0f), Record("Title")}));
    Call(Id::getComponent, {Record(), Record("Title")});
    EXPECT_EQ(Component(aResults[0]), Component(first));
    EXPECT_EQ(Text(Id::getComponentTag, {first}), "Title");
    // Makes a second, untagged label, which is why the count below is 2. A missing tag reads as
    // nil and not as an empty string.
    EXPECT_TRUE(IsNil(Id::getComponentTag, {New(HUDElement::kTypeLabel)}));

    // Numbers that name no component type make nothing.
    for (float type : {0.0f, 9.0f, 10.0f, 13.0f, 16.0f, 260.0f})
        EXPECT_TRUE(IsNil(Id::newComponent, {Record(), Record(type)})) << type;

    // An action's tag is read only when exactly two arguments come.
    Call(Id::newAction, {Record(), Record("A"), Record(1.0f)});
    // Three arguments came, so the action exists but "A" was not taken as its tag.
    EXPECT_TRUE(IsNil(Id::getActionTag, {aResults[0]}));
    EXPECT_EQ(Text(Id::getActionTag, {NewAction("B")}), "B");

    Record const user = UserHandle(pUser);
    // The two labels. Refused components and the actions made above are not counted, and the valid
    // indices are 0 and 1.
    EXPECT_EQ(Numbers(Id::getComponentCount, {user}, 1), std::vector<float>{2});
    EXPECT_TRUE(IsNil(Id::getComponentAt, {user, Record(-1.0f)}));
    EXPECT_TRUE(IsNil(Id::getComponentAt, {user, Record(2.0f)}));
    EXPECT_FALSE(IsNil(Id::getComponentAt, {user, Record(1.0f)}));
    // Counting and enumeration take no default user.
    EXPECT_EQ(Numbers(Id::getComponentCount, {Record()}, 1), std::vector<float>{0});
}

// Compares what is allowed for the current user and for a player marked as not local. Focus is
// refused for the remote one, while the default font can be set on its tree.
TEST_F(NativeHUDTest, RemoteUsersAndTheDefaultFont)
{
    GamePlayer *remote = pGame->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    EXPECT_TRUE(Flag(Id::killFocus, {UserHandle(pUser)}));
    EXPECT_FALSE(Flag(Id::killFocus, {UserHandle(remote)}));
    EXPECT_FALSE(Flag(Id::killFocus, {Record()}));

    using ResourceTestSupport::FactoryAccess;
    // The test holds a reference to the font until the Release at the end. Both trees are told to
    // drop the font before that.
    Resource *font = FactoryAccess::CreatePersistant(Resource::kTypeFont, "Sans");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(Flag(Id::setDefaultFont, {Record(), Record("Sans")}));
    EXPECT_EQ(Text(Id::getDefaultFontName, {Record()}), "Sans");
    // No font has this name, and a failed call has to leave the earlier font in place.
    EXPECT_FALSE(Flag(Id::setDefaultFont, {Record(), Record("Serif")}));
    EXPECT_EQ(Text(Id::getDefaultFontName, {Record()}), "Sans");
    // The default font reaches a remote user's tree too.
    EXPECT_TRUE(Flag(Id::setDefaultFont, {UserHandle(remote), Record("Sans")}));
    // Read from the tree itself, because the name getter answers "" for the remote user even
    // though the font is set, as the next check shows.
    EXPECT_EQ(static_cast<Resource *>(remote->GetHUDTree()->GetDefaultFont()), font);
    EXPECT_EQ(Text(Id::getDefaultFontName, {UserHandle(remote)}), "");
    // An empty name is a valid request: it removes the default font and reports success.
    EXPECT_TRUE(Flag(Id::setDefaultFont, {Record(), Record("")}));
    EXPECT_EQ(pTree->GetDefaultFont(), nullptr);
    EXPECT_TRUE(Flag(Id::setDefaultFont, {UserHandle(remote), Record("")}));
    font->Release();
}

// ---------------------------------------------------------------------------
// Layout and appearance

TEST_F(NativeHUDTest, ContainersZOrderAndEventHandlers)
{
    // Covers parenting, the byte-sized z order, the event handler numbers and the geometry calls.
    // The label is moved and resized on the way, so the later checks depend on the earlier steps.
    Record const label = New(HUDElement::kTypeLabel);
    Record const list = New(HUDElement::kTypeList);
    Record const box = New(HUDElement::kTypeContainer);
    // Refused three times before it works: a list cannot hold components, a container cannot hold
    // itself, and nil has nothing to undo while the label has no container.
    EXPECT_FALSE(Flag(Id::setComponentContainer, {label, list}));
    EXPECT_FALSE(Flag(Id::setComponentContainer, {box, box}));
    EXPECT_FALSE(Flag(Id::setComponentContainer, {label, Record()}));
    EXPECT_TRUE(Flag(Id::setComponentContainer, {label, box}));
    Call(Id::getComponentContainer, {label});
    EXPECT_EQ(Component(aResults[0]), Component(box));
    EXPECT_EQ(Numbers(Id::getContainerChildCount, {box}, 1), std::vector<float>{1});
    EXPECT_TRUE(IsNil(Id::getContainerChildAt, {box, Record(1.0f)}));
    // Asked while the label is inside the box, and refused.
    EXPECT_FALSE(Flag(Id::setComponentOffscreenOutput, {label, Record("Map")}));
    // The same nil container that was refused above now succeeds, because there is a container to
    // leave. The label is top-level again, which the screen corner checks below rely on.
    EXPECT_TRUE(Flag(Id::setComponentContainer, {label, Record()}));
    EXPECT_TRUE(IsNil(Id::getComponentContainer, {label}));

    // The z order is one byte: the fraction is cut and 256 wraps to 0.
    for (auto [given, stored] : {std::pair{256.0f, 0.0f}, {255.9f, 255.0f}, {7.0f, 7.0f}}) {
        Call(Id::setComponentZOrder, {label, Record(given)});
        EXPECT_EQ(Numbers(Id::getComponentZOrder, {label}, 1), std::vector<float>{stored}) << given;
    }

    HUDElement *e = Component(label);
    Record const action = NewAction();
    // Event numbers run from 1 to 8, so 0 and 9 lie just outside. The whole handler array is
    // checked, because an unchecked number could land in a neighbouring slot.
    for (float kind : {0.0f, 9.0f}) {
        Call(Id::addComponentEventHandler, {label, Record(kind), action});
        for (uint8_t slot = 0; slot < HUDElement::kEventHandlerCount; ++slot)
            EXPECT_EQ(e->GetEventHandler(slot), nullptr) << kind;
    }
    Call(Id::addComponentEventHandler, {label, Record(1.0f), action});
    EXPECT_EQ(e->GetEventHandler(HUDElement::kEventHandlerOnKeyUp), Action(action));
    // An invalid action clears the handler here, where the click slots would have kept theirs.
    Call(Id::addComponentEventHandler, {label, Record(1.0f), Record()});
    EXPECT_EQ(e->GetEventHandler(HUDElement::kEventHandlerOnKeyUp), nullptr);
    Call(Id::addComponentEventHandler, {label, Record(8.0f), action});
    EXPECT_EQ(e->GetEventHandler(HUDElement::kEventHandlerOnLooseFocus), Action(action));
    Call(Id::removeComponentEventHandler, {label, Record(8.0f)});
    EXPECT_EQ(e->GetEventHandler(HUDElement::kEventHandlerOnLooseFocus), nullptr);

    // A centred full-size top-level component covers the screen.
    Call(Id::setComponentPosition, {label, Record(50.0f), Record(50.0f)});
    Call(Id::setComponentSize, {label, Record(100.0f), Record(100.0f)});
    // Position 50, 50 is HUD 0, 0 and size 100 is 2 units, so the corners lie at -1 and 1. Back in
    // percent those are 0 and 100.
    std::vector<float> const topRight = Numbers(Id::getComponentScreenSpaceTopRightCorner, {label}, 2);
    std::vector<float> const bottomLeft = Numbers(Id::getComponentScreenSpaceBottomLeftCorner, {label}, 2);
    EXPECT_NEAR(topRight[0], 100.0f, kTolerance);
    EXPECT_NEAR(topRight[1], 100.0f, kTolerance);
    EXPECT_NEAR(bottomLeft[0], 0.0f, kTolerance);
    EXPECT_NEAR(bottomLeft[1], 0.0f, kTolerance);

    // Matching moves the first component's centre onto the second's.
    Record const other = New(HUDElement::kTypeLabel);
    // The two sizes differ on purpose in effect: lining up the top right corners would put the
    // centre at 75, 65, so 70, 60 can come from matching centres alone.
    Set(Id::setComponentSize, {label, Record(10.0f), Record(10.0f)});
    Set(Id::setComponentPosition, {label, Record(20.0f), Record(30.0f)});
    Set(Id::setComponentSize, {other, Record(20.0f), Record(20.0f)});
    Set(Id::setComponentPosition, {other, Record(70.0f), Record(60.0f)});
    Set(Id::matchComponentScreenSpaceCenter, {label, other});
    std::vector<float> const centre = Numbers(Id::getComponentScreenSpaceCenter, {label}, 2);
    EXPECT_NEAR(centre[0], 70.0f, kTolerance);
    EXPECT_NEAR(centre[1], 60.0f, kTolerance);
    // With no second component nothing moves, so the centre compares exactly equal to the numbers
    // read before.
    Set(Id::matchComponentScreenSpaceCenter, {label, Record()});
    EXPECT_EQ(Numbers(Id::getComponentScreenSpaceCenter, {label}, 2), centre);
}

// What each getter answers for a handle that names no component.
TEST_F(NativeHUDTest, InvalidComponentHandlesGiveEachGettersFailureValues)
{
    // Pairs a getter with its fallback values; their number is also the result count it has to
    // keep to.
    struct Missing
    {
        unsigned int id;
        std::vector<float> values;
    };
    // The fallbacks are not simply zeros. A script sees the centre position, a full 360 degree
    // arc, a UV scale of 1 and the whole 16-bit display range, so changing one of these changes
    // what scripts get.
    Missing const cases[] = {
        {Id::getComponentPosition, {50, 50}},
        {Id::getComponentSize, {0, 0}},
        {Id::getComponentOrigin, {0}},
        {Id::getComponentShapeEllipseMaxAngle, {360}},
        {Id::getComponentBackgroundImageFilteringMode, {4}},
        {Id::getComponentBackgroundImageAddressingMode, {1, 1}},
        {Id::getComponentBackgroundImageUVOffset, {1, 1}},
        {Id::getComponentBackgroundImageUVScale, {1, 1}},
        {Id::getComponentBackgroundColor, {0, 0, 0, 0}},
        {Id::getEditTextDisplayRange, {0, 65535}},
        {Id::getContainerChildCount, {0}},
    };
    // A handle of another kind names no component either.
    Record const action = NewAction();
    // Runs the table twice, with nil and with a live action. The second catches a callback that
    // takes the object from a handle without checking its kind.
    for (Record const &invalid : {Record(), action})
        for (Missing const &c : cases)
            EXPECT_EQ(Numbers(c.id, {invalid}, int(c.values.size())), c.values) << std::hex << c.id;
    EXPECT_TRUE(IsNil(Id::getComponentType, {Record()}));
    // This getter writes two nils and no numbers for a missing component, so Numbers cannot be
    // used on it.
    Call(Id::getComponentScreenSpaceTopRightCorner, {Record()});
    EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil);
    EXPECT_EQ(aResults[1].GetType(), Record::eTypeNil);
}

TEST_F(NativeHUDTest, ImagesOpacityFocusAndUVOffset)
{
    using ResourceTestSupport::FactoryAccess;
    // A texture the factory already knows by name, so setting the image needs no file. The test's
    // reference is given back once the picture has let go of the image.
    Resource *image = FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Logo");
    ASSERT_NE(image, nullptr);
    Record const picture = New(HUDElement::kTypePicture);
    EXPECT_TRUE(Flag(Id::setComponentBackgroundImage, {picture, Record("Logo")}));
    // A texture name the factory refuses keeps the image.
    EXPECT_FALSE(Flag(Id::setComponentBackgroundImage, {picture, Record("../Nothing")}));
    EXPECT_EQ(Text(Id::getComponentBackgroundImageName, {picture}), "Logo");
    // So does a name with no texture file.
    EXPECT_FALSE(Flag(Id::setComponentBackgroundImage, {picture, Record("Nowhere")}));
    EXPECT_EQ(Text(Id::getComponentBackgroundImageName, {picture}), "Logo");
    // An empty name removes the image and counts as success, unlike a name that cannot be found.
    EXPECT_TRUE(Flag(Id::setComponentBackgroundImage, {picture, Record("")}));
    EXPECT_EQ(Text(Id::getComponentBackgroundImageName, {picture}), "");
    image->Release();

    // Set twice with the same value: 0.25 afterwards shows that the offset replaces the old one,
    // where adding would give 0.5.
    Call(Id::setComponentBackgroundImageUVOffset, {picture, Record(0.25f), Record(0.0f)});
    Call(Id::setComponentBackgroundImageUVOffset, {picture, Record(0.25f), Record(0.0f)});
    EXPECT_EQ(Numbers(Id::getComponentBackgroundImageUVOffset, {picture}, 2), (std::vector<float>{0.25f, 0.0f}));

    Record const button = New(HUDElement::kTypeButton);
    // Opacity is a byte, so 256 is stored as 0 and has to drop the focus just as 0 does. In the
    // second pass the button is still at opacity 0 from the first when it is given the focus, and
    // that succeeds: it is setting the opacity to 0 that takes the focus away.
    for (float opacity : {0.0f, 256.0f}) {
        ASSERT_TRUE(Flag(Id::setFocus, {button}));
        Call(Id::setComponentOpacity, {button, Record(255.0f)});
        EXPECT_EQ(pTree->GetFocusedElement(), Component(button));
        Call(Id::setComponentOpacity, {button, Record(opacity)});
        EXPECT_EQ(pTree->GetFocusedElement(), nullptr) << opacity;
    }
}

// ---------------------------------------------------------------------------
// Texts

TEST_F(NativeHUDTest, TextsDisplayRangesAndEdits)
{
    Record const button = New(HUDElement::kTypeButton);
    Call(Id::setLabelText, {button, Record("Play")});
    EXPECT_EQ(Text(Id::getButtonText, {button}), "Play");
    // With the text argument left out the text becomes empty and does not stay "Play".
    Call(Id::setLabelText, {button});
    EXPECT_EQ(Text(Id::getButtonText, {button}), "");

    Record const label = New(HUDElement::kTypeLabel);
    // The range is held in 16 bits: 70000 - 65536 = 4464, and -1 wraps to 65535.
    Call(Id::setLabelTextDisplayRange, {label, Record(70000.0f), Record(-1.0f)});
    EXPECT_EQ(Numbers(Id::getEditTextDisplayRange, {label}, 2), (std::vector<float>{4464, 65535}));

    // The cursor functions act on edits only.
    Call(Id::setEditText, {label, Record("abc")});
    // The label has text, so the 0 and the empty string that follow come from its kind and not
    // from a lack of characters.
    Call(Id::setEditCursorPosition, {label, Record(1.0f)});
    EXPECT_EQ(Numbers(Id::getEditCursorPosition, {label}, 1), std::vector<float>{0});
    EXPECT_EQ(Text(Id::getEditTextBeforeCursor, {label}), "");

    Record const edit = New(HUDElement::kTypeEdit);
    Call(Id::setEditText, {edit, Record("abc")});
    // A position past the end is limited to the length: 10 becomes 3 for "abc".
    Call(Id::setEditCursorPosition, {edit, Record(10.0f)});
    EXPECT_EQ(Numbers(Id::getEditCursorPosition, {edit}, 1), std::vector<float>{3});
    Call(Id::setEditCursorPosition, {edit, Record(1.0f)});
    EXPECT_EQ(Text(Id::getEditTextBeforeCursor, {edit}), "a");
    // Two 2-byte characters in UTF-8: positions count characters.
    Call(Id::setLabelTextEncoding, {edit, Record(1.0f)});
    // The encoding is set before the text, so that these four bytes are counted as two characters.
    Call(Id::setEditText, {edit, Record("\xC3\xA9\xC3\xA8")});
    // New text puts the cursor at its end: it stood at 1 and is now at 2.
    EXPECT_EQ(Numbers(Id::getEditCursorPosition, {edit}, 1), std::vector<float>{2});
    Call(Id::setEditCursorPosition, {edit, Record(1.0f)});
    // One character before the cursor is two bytes of text; cutting by bytes would split the
    // character.
    EXPECT_EQ(Text(Id::getEditTextBeforeCursor, {edit}), "\xC3\xA9");
    Call(Id::setEditCursorPosition, {edit, Record(10.0f)});
    EXPECT_EQ(Numbers(Id::getEditCursorPosition, {edit}, 1), std::vector<float>{2});

    Record const ascii = New(HUDElement::kTypeEdit);
    Call(Id::setEditText, {ascii, Record("abcdef")});
    // The limit does not shorten text that is already there. It applies when text is next set, and
    // then "uvwxyz" is cut to "uvw".
    Call(Id::setEditTextMaxLength, {ascii, Record(3.0f)});
    EXPECT_EQ(Text(Id::getEditText, {ascii}), "abcdef");
    Call(Id::setEditText, {ascii, Record("uvwxyz")});
    EXPECT_EQ(Text(Id::getEditText, {ascii}), "uvw");

    // An edit's secure setting and a check's state are one stored flag, so the check getter shows
    // what setEditSecure wrote.
    EXPECT_FALSE(Flag(Id::getCheckState, {ascii}));
    Call(Id::setEditSecure, {ascii, Record(true)});
    EXPECT_TRUE(Flag(Id::getCheckState, {ascii}));
}

TEST_F(NativeHUDTest, CheckIconsAndFonts)
{
    using ResourceTestSupport::FactoryAccess;
    Resource *icon = FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Tick");
    Resource *font = FactoryAccess::CreatePersistant(Resource::kTypeFont, "Sans");
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(font, nullptr);
    // The check type is passed as its number. The texture and the font exist beforehand, so the
    // names below resolve without files.
    Record const check = New(15);
    HUDElement *e = Component(check);
    // The first name sets the checked icon, which is the component's ordinary image, and the
    // second the unchecked one.
    EXPECT_TRUE(Flag(Id::setCheckIcons, {check, Record("Tick"), Record("Tick")}));
    EXPECT_EQ(static_cast<Resource *>(e->GetImage()), icon);
    EXPECT_EQ(static_cast<Resource *>(e->CheckGetUncheckedIcon()), icon);
    // An unmatched checked name keeps that icon; an empty one removes.
    EXPECT_FALSE(Flag(Id::setCheckIcons, {check, Record("../Nothing"), Record("")}));
    EXPECT_EQ(static_cast<Resource *>(e->GetImage()), icon);
    EXPECT_EQ(e->CheckGetUncheckedIcon(), nullptr);
    EXPECT_FALSE(Flag(Id::setCheckIcons, {Record(), Record("Tick"), Record("Tick")}));

    EXPECT_TRUE(Flag(Id::setLabelFont, {check, Record("Sans")}));
    // The font set through the label's id is read back through the ids of three other kinds.
    EXPECT_EQ(Text(0x0B75E19Fu, {check}), "Sans"); // getCheckFontName
    EXPECT_FALSE(Flag(Id::setLabelFont, {check, Record("Serif")}));
    EXPECT_EQ(Text(0xF1F769B1u, {check}), "Sans"); // getButtonFontName
    EXPECT_EQ(Text(0x6A673086u, {check}), "Sans"); // getListTextFontName
    EXPECT_FALSE(Flag(Id::setLabelFont, {Record(), Record("Sans")}));
    // Takes the font off the check before the test gives up its own reference below.
    EXPECT_TRUE(Flag(Id::setLabelFont, {check, Record("")}));
    EXPECT_EQ(e->GetFont(), nullptr);
    icon->Release();
    font->Release();
}

// 20,000 actions made by the plug-in, each setting a label's opacity to
// its number (low 8 bits), finishing the next and then setting the label's
// foreground red to its number: finishing the first on a small stack runs
// the chain down and back up, as the recursion did (the last one's
// opacity: 19999 - 78 x 256 = 31; the first one's red, set last: 0), and
// the player goes on.
TEST_F(NativeHUDTest, ActionsEachFinishingTheNextFinishOnASmallStack)
{
    constexpr uint32_t kLevels = 20000;
    // The body captures by reference and runs to its end before the test goes on. A failed ASSERT
    // inside returns from this lambda alone.
    TestSupport::RunOnSmallStack([&] {
        Record const label = New(HUDElement::kTypeLabel);
        std::vector<Record> actions;
        actions.reserve(kLevels);
        // The first action alone needs a tag, since callAction and finishAction below look it up
        // by name. The others are reached through the handles stored in commands.
        for (uint32_t i = 0; i < kLevels; ++i)
            actions.push_back(NewAction(i == 0 ? "First" : nullptr));
        // A command is built in three steps on one action: begin with its code, push the arguments
        // in order, then end.
        auto command = [&](Record const &a, float code, std::vector<Record> const &arguments) {
            Call(Id::beginActionCommand, {a, Record(code)});
            for (Record const &argument : arguments)
                Call(Id::pushActionCommandArgument, {a, argument});
            Call(Id::endActionCommand, {a});
        };
        // The order of the three commands makes the trace: opacity before the nested finish is
        // written on the way down, colour after it on the way back up. The last action has no next
        // one and ends the chain.
        for (uint32_t i = 0; i < kLevels; ++i) {
            Record const index(float(i % 256));
            command(actions[i], HUDAction::kCommandTypeSetOpacity, {label, index});
            if (i + 1 < kLevels)
                command(actions[i], HUDAction::kCommandTypeFinishAction, {actions[i + 1]});
            command(actions[i], HUDAction::kCommandTypeSetForegroundColor,
                    {label, index, Record(1.0f), Record(2.0f), Record(3.0f)});
        }
        EXPECT_TRUE(Flag(Id::callAction, {UserHandle(pUser), Record("First")}));
        Call(Id::finishAction, {UserHandle(pUser), Record("First")});
        EXPECT_FALSE(Flag(Id::isActionRunning, {UserHandle(pUser), Record("First")}));
        HUDElement const *e = Component(label);
        // The deepest action wrote the opacity last, and the first action wrote the colour last.
        // The two together prove that the chain reached its end and that each level was resumed
        // afterwards.
        EXPECT_EQ(e->GetOpacity(), 31);
        // Red 0 from the first action, then the fixed 1, 2 and 3 for green, blue and alpha.
        EXPECT_EQ(e->GetForegroundColor().GetR8G8B8A8(), 0x00010203u);
        ASSERT_TRUE(pTree->RunOneFrame(0.02f));
        EXPECT_FALSE(pTree->HasActionRunning());
    });
}

// ---------------------------------------------------------------------------
// Drawn on Mesa

class NativeHUDDrawTest : public NativeHUDTest
{
protected:
    // At 200 by 100 pixels one percent is 2 pixels across and 1 pixel down, which keeps box edges
    // on whole pixels.
    static constexpr uint16_t kWidth = 200;
    static constexpr uint16_t kHeight = 100;

    void SetUp() override
    {
        // As in the base class, a fatal failure has to be asked for after the call. The device is
        // initialised before the renderer is built on it.
        NativeHUDTest::SetUp();
        if (HasFatalFailure())
            return;
        pDevice = pKernel->GetGFXDevice();
        ASSERT_TRUE(
            pDevice->Init(0, 0, kWidth, kHeight, false, false, 0, false, nullptr, false, false, false, false));
        ASSERT_EQ(pDevice->GetDriver(), GFXDevice::kDriverOpenGL);
        pRenderer = std::make_unique<Renderer>(pDevice);
    }

    void TearDown() override
    {
        // The renderer works on the kernel's device, so it goes before the base class takes the
        // game down. Left to its member destructor it would be destroyed after TearDown.
        pRenderer.reset();
        NativeHUDTest::TearDown();
    }

    void DrawFrame()
    {
        // The tree is handed to the HUD manager, the frame is rendered, and the pixels are read
        // back last. If the draw fails, the ASSERT leaves this function only and aPixels still
        // holds the frame before.
        pRenderer->GetHUDManager()->DrawTree(pTree);
        ASSERT_TRUE(pRenderer->Draw(nullptr, true));
        HUDGLTest::ReadFrame(pDevice, kWidth, kHeight, aPixels);
    }

    // Pixels of the window's unit-space rectangle that are not black.
    int LitIn(float u0, float v0, float u1, float v1) const
    {
        // Counts in the frame last read, so DrawFrame has to run first. The start pixel is
        // included and the end excluded: u from 0.71 to 0.79 covers x 142 to 157.
        return HUDGLTest::LitPixelsIn(aPixels, kWidth, kHeight, u0, v0, u1, v1);
    }

    // Borrowed from the kernel; the renderer below is owned here.
    GFXDevice *pDevice = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    // One value per pixel, with red in the top byte followed by green and blue.
    std::vector<uint32_t> aPixels;
};

TEST_F(NativeHUDDrawTest, ALabelMadeByThePluginIsDrawnInItsBoxInItsColour)
{
    using ResourceTestSupport::FactoryAccess;
    // The font starts as an empty resource. It is made dynamic and given real TrueType data, so
    // that the label has glyphs to draw.
    auto *font = static_cast<GFXFont *>(FactoryAccess::CreatePersistant(Resource::kTypeFont, "Sans"));
    ASSERT_NE(font, nullptr);
    font->SetFontType(GFXFont::kFontTypeDynamic);
    ASSERT_TRUE(font->DynamicFontImportData(String(FontTest::kFontTestTrueTypePath)));

    // Centre at 25 % across and 50 % up, 40 % wide and 40 % high: the box
    // spans u 0.05 to 0.45 and v 0.3 to 0.7 of the window.
    Record const label = New(HUDElement::kTypeLabel, "Score");
    ASSERT_TRUE(Flag(Id::setLabelFont, {label, Record("Sans")}));
    Call(Id::setLabelText, {label, Record("HUD 42")});
    Call(Id::setComponentPosition, {label, Record(25.0f), Record(50.0f)});
    Call(Id::setComponentSize, {label, Record(40.0f), Record(40.0f)});
    // Background, border and text shadow get zero in all four channels, so whatever is lit in the
    // frame must come from the glyphs.
    Call(Id::setComponentBackgroundColor, {label, Record(0.0f), Record(0.0f), Record(0.0f), Record(0.0f)});
    Call(Id::setComponentBorderColor, {label, Record(0.0f), Record(0.0f), Record(0.0f), Record(0.0f)});
    Call(Id::setComponentForegroundColor, {label, Record(255.0f), Record(0.0f), Record(0.0f), Record(255.0f)});
    Call(Id::setDefaultTextShadowColor, {Record(), Record(0.0f), Record(0.0f), Record(0.0f), Record(0.0f)});
    DrawFrame();

    // The box is 80 by 40 pixels, and 50 lit ones are enough to show that text is there without
    // depending on exact glyph shapes.
    EXPECT_GT(LitIn(0.05f, 0.3f, 0.45f, 0.7f), 50);
    // The four strips around the box stay one percent away from it, so rounding at an edge does
    // not count, and text outside the box does.
    EXPECT_EQ(LitIn(0.0f, 0.0f, 1.0f, 0.29f), 0);
    EXPECT_EQ(LitIn(0.0f, 0.71f, 1.0f, 1.0f), 0);
    EXPECT_EQ(LitIn(0.0f, 0.0f, 0.04f, 1.0f), 0);
    EXPECT_EQ(LitIn(0.46f, 0.0f, 1.0f, 1.0f), 0);
    // Red text over black: no lit pixel has green or blue, and the glyphs'
    // cores are full red.
    int fullRed = 0;
    for (uint32_t pixel : aPixels) {
        // The mask covers green and blue.
        EXPECT_EQ(pixel & 0x00FFFF00u, 0u) << HUDGLTest::Hex(pixel);
        // Glyph edges may be blended to a darker red, so just the pixels with red of at least 240
        // are counted as cores.
        fullRed += (pixel >> 24) >= 0xF0u ? 1 : 0;
    }
    EXPECT_GT(fullRed, 10);

    // Moved by the plug-in, it is drawn in the right half instead.
    Call(Id::setComponentPosition, {label, Record(75.0f), Record(50.0f)});
    DrawFrame();
    // The box now spans u 0.55 to 0.95. A black left part also shows that the text of the frame
    // before is gone.
    EXPECT_EQ(LitIn(0.0f, 0.0f, 0.54f, 1.0f), 0);
    EXPECT_GT(LitIn(0.55f, 0.3f, 0.95f, 0.7f), 50);

    // The total line count, under the ids of the four kinds: text a fifth
    // of the box high fits on one line (about 30 of its 80 pixels).
    Call(Id::setLabelTextHeight, {label, Record(20.0f)});
    for (unsigned int id : {0x99F4877Du, 0x50D8D37Au, 0xE6658EF3u, 0xBB6CF8F7u}) {
        // The text is set again for each id, so each one is seen going from one line to none. A
        // missing component also counts as no lines.
        Call(Id::setLabelText, {label, Record("HUD 42")});
        EXPECT_EQ(Numbers(id, {label}, 1), std::vector<float>{1}) << std::hex << id;
        Call(Id::setLabelText, {label, Record("")});
        EXPECT_EQ(Numbers(id, {label}, 1), std::vector<float>{0}) << std::hex << id;
        EXPECT_EQ(Numbers(id, {Record()}, 1), std::vector<float>{0}) << std::hex << id;
    }
    // The label still uses the font, so the tree is emptied before the test's reference is
    // released.
    pTree->Reset();
    font->Release();
}

// 20,000 containers made by the plug-in, each inside the last and filling
// it (100 percent), without background or border; in the deepest a red
// label at 75 percent, 10 percent wide: HUD 0.4 to 0.6, u and v 0.7 to 0.8
// of the window. The next frame draws it there and nothing else; the
// plug-in finds it and the deepest container at their points, reads the
// label's corner at 80 percent, and destroys the whole nesting. The calls
// run on a small stack; the frame is drawn on the main thread, which holds
// the device's context and whose 8 MiB a draw recursing once per level, at
// about a kilobyte a level, would overflow well before 20,000 levels.
TEST_F(NativeHUDDrawTest, TwentyThousandNestedContainersMadeByThePluginAreDrawnFoundAndDestroyed)
{
    constexpr uint32_t kLevels = 20000;
    // Stands for a zero colour channel, alpha included, in the calls below.
    Record const none(0.0f);
    // Declared outside the lambdas because the handles made in the first are needed again in the
    // last.
    Record top, label;
    TestSupport::RunOnSmallStack([&] {
        // A container made bare leaves no pixels of its own, so it cannot disturb the counts taken
        // after the draw.
        auto bare = [&](Record const &c) {
            Call(Id::setComponentSize, {c, Record(100.0f), Record(100.0f)});
            Call(Id::setComponentBackgroundColor, {c, none, none, none, none});
            Call(Id::setComponentBorderColor, {c, none, none, none, none});
        };
        top = New(HUDElement::kTypeContainer);
        bare(top);
        Record last = top;
        for (uint32_t i = 1; i < kLevels; ++i) {
            // The deepest container alone is tagged, at i = 19999, so that the search below can be
            // told which level it found.
            Record const c = New(HUDElement::kTypeContainer, i + 1 == kLevels ? "Inner" : nullptr);
            bare(c);
            // Built from the outside in: the new container goes into the last one and then becomes
            // the last itself.
            Call(Id::setComponentContainer, {c, last});
            last = c;
        }
        label = New(HUDElement::kTypeLabel, "Deep");
        Call(Id::setComponentPosition, {label, Record(75.0f), Record(75.0f)});
        Call(Id::setComponentSize, {label, Record(10.0f), Record(10.0f)});
        Call(Id::setComponentBackgroundColor, {label, Record(255.0f), none, none, Record(255.0f)});
        Call(Id::setComponentBorderColor, {label, none, none, none, none});
        EXPECT_TRUE(Flag(Id::setComponentContainer, {label, last}));
    });

    DrawFrame();
    // u 0.71 to 0.79 is x 142 to 157, v 0.71 to 0.79 is y 71 to 78.
    EXPECT_EQ(LitIn(0.71f, 0.71f, 0.79f, 0.79f), 16 * 8);
    // These four strips start one percent outside the label's square from 0.7 to 0.8. Together
    // they show that none of the containers left a mark.
    EXPECT_EQ(LitIn(0.0f, 0.0f, 1.0f, 0.69f), 0);
    EXPECT_EQ(LitIn(0.0f, 0.81f, 1.0f, 1.0f), 0);
    EXPECT_EQ(LitIn(0.0f, 0.0f, 0.69f, 1.0f), 0);
    EXPECT_EQ(LitIn(0.81f, 0.0f, 1.0f, 1.0f), 0);

    TestSupport::RunOnSmallStack([&] {
        // The label and all its containers cover this point, and the innermost component is the
        // one returned.
        Call(Id::getComponentAtPoint, {UserHandle(pUser), Record(75.0f), Record(75.0f)});
        // The handle is copied into the argument list before the call writes its own answer over
        // aResults.
        EXPECT_EQ(Text(Id::getComponentTag, {aResults[0]}), "Deep");
        // Outside the label but inside all 20,000 containers, so the deepest of them has to win
        // over its parents.
        Call(Id::getComponentAtPoint, {UserHandle(pUser), Record(25.0f), Record(25.0f)});
        EXPECT_EQ(Text(Id::getComponentTag, {aResults[0]}), "Inner");
        std::vector<float> const corner = Numbers(Id::getComponentScreenSpaceTopRightCorner, {label}, 2);
        // The centre at 75 plus half of the 10 percent width is 80. The tolerance is wider than
        // kTolerance, which leaves room for rounding through the long chain of parents.
        EXPECT_NEAR(corner[0], 80.0f, 1e-3f);
        EXPECT_NEAR(corner[1], 80.0f, 1e-3f);

        // Destroying the outermost container takes 20,001 components with it, on the small stack,
        // so the depth of the nesting must not turn into depth of calls.
        Call(Id::destroyComponent, {top});
        EXPECT_EQ(Numbers(Id::getComponentCount, {UserHandle(pUser)}, 1), std::vector<float>{0});
    });
}

} // namespace AINativeAPI_HUDTests
