/*
 * Checks expression texts at two levels. The fixture's tests bind a text to a sprite's property
 * through a compositor animation, tick, and compare the property with a value worked out by hand.
 * The plain tests call the parser directly, then evaluate the parsed result against a small scope
 * that supplies names. Between them they separate texts that fail to parse from texts that parse
 * but fail on evaluation.
 */
#include "comp/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "comp/compositor.h"

namespace velka {
namespace {

// The dial's shared values, the clock, a sprite with a size, and every
// expression text the composition builders write, each with its value
// worked out by hand.
class Expressions : public testing::Test {
 protected:
  // Runs before each test, so values that one test leaves on the target or in the sets do not
  // reach the next.
  void SetUp() override {
    comp.set_clock([this] { return now; });
    w = comp.create_property_set();
    w->insert_scalar("Cx", 100);
    w->insert_scalar("Cy", 50);
    w->insert_scalar("R", 30);
    w->insert_scalar("Angle", 0.5f);
    c = comp.create_property_set();
    c->insert_scalar("T", 1.25f);
    target = comp.create_sprite_visual();
    target->set_size({40, 24});
    target->set_offset({3, 4, 0});
    (void)target->set("RotationAngleInDegrees", 90.0f);
  }

  // Binds the text to `property` of the target and reads what it gives.
  Value bind(const std::string& text, const std::string& property,
             std::initializer_list<std::pair<const char*, float>> params = {}) {
    // A text that fails to parse is reported and gives back an empty Value, so the result is not
    // dereferenced and the test goes on. The three references are set for every text, whether or
    // not it names them.
    auto a = comp.create_expression_animation(text);
    EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().message);
    if (!a) return {};
    (*a)->set_reference_parameter("w", w);
    (*a)->set_reference_parameter("c", c);
    (*a)->set_reference_parameter("s", target);
    for (auto [name, v] : params) (*a)->set_scalar_parameter(name, v);
    auto started = target->start_animation(property, *a);
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().message);
    comp.tick();
    // Copied out after the tick has evaluated the expression and before the animation is stopped,
    // which leaves the property free for the next bind.
    Value v = *target->get(property);
    target->stop_animation(property);
    return v;
  }

  double now = 10;
  Compositor comp;
  std::shared_ptr<CompositionPropertySet> w, c;
  std::shared_ptr<SpriteVisual> target;
};

// The width is compared first, so that the loop reads no more components than the value has. A
// failed ASSERT leaves only this helper, and the calling test carries on.
void expect_value(const Value& got, std::initializer_list<float> want) {
  ASSERT_EQ(got.width, want.size());
  int i = 0;
  // The message is built after the index has moved on, hence the minus one.
  for (float x : want) EXPECT_NEAR(got.v[i++], x, 1e-4) << "component " << i - 1;
}

TEST_F(Expressions, DialTextsEvaluateToTheirHandValues) {
  const float ang = 0.5f, cx = 100, cy = 50, r = 30;
  expect_value(bind("Vector2(w.Cx, w.Cy)", "Size"), {100, 50});
  expect_value(bind("Vector2(w.R, w.R)", "Size"), {30, 30});
  // c.T is 1.25, so the last term is 2.5.
  expect_value(bind("w.Angle + ph + c.T * 2", "RotationAngle", {{"ph", 3.1415927f}}), {0.5f + 3.1415927f + 2.5f});
  expect_value(bind("w.Angle", "RotationAngle"), {0.5f});
  expect_value(bind("Vector2(w.Cx + w.R * Cos(p), w.Cy + w.R * Sin(p))", "Size", {{"p", 1.2f}}),
               {cx + r * std::cos(1.2f), cy + r * std::sin(1.2f)});
  // 100 - 90 = 10 and 50 - 60 = -10: the parameters stand beside the shared values in one text.
  expect_value(bind("Vector3(w.Cx - x0, w.Cy - y0, 0)", "Offset", {{"x0", 90}, {"y0", 60}}), {10, -10, 0});
  expect_value(bind("Vector3(w.R / r0, w.R / r0, 1)", "Scale", {{"r0", 20}}), {1.5f, 1.5f, 1});
  const float b = 2.0f, hh = 18.5f;
  expect_value(
      bind("Vector3(w.Cx + w.R * Cos(b + w.Angle) - hh, w.Cy + w.R * Sin(b + w.Angle) - hh, 0)", "Offset",
           {{"b", b}, {"hh", hh}}),
      {cx + r * std::cos(b + ang) - hh, cy + r * std::sin(b + ang) - hh, 0});
}

TEST_F(Expressions, TargetMembersAndComponents) {
  // The bubble geometry follows its own size: 40 x 24 here.
  const float b = 1.0f, ang = 0.5f;
  // Bound to a property other than Size, so the expression does not alter the size it reads. Half
  // of 40 by 24 gives the 20 and 12 taken off.
  expect_value(bind("Vector2(w.Cx + w.R * Cos(b + w.Angle) - this.Target.Size.X * 0.5, w.Cy + w.R * Sin(b + "
                    "w.Angle) - this.Target.Size.Y * 0.5)",
                    "RelativeSizeAdjustment", {{"b", b}}),
               {100 + 30 * std::cos(b + ang) - 20, 50 + 30 * std::sin(b + ang) - 12});
  target->set_size({40, 24});
  expect_value(bind("this.Target.Size * 0.5", "RelativeSizeAdjustment"), {20, 12});
  // The ring reads another object's rotation in degrees.
  expect_value(bind("s.RotationAngleInDegrees", "Opacity"), {90});
  // The minus binds to the offset alone: -4 + 2 = -2, where negating the whole sum would give -6.
  // Opacity serves as a plain scalar slot here, and values outside 0 to 1 come back unclamped.
  expect_value(bind("-this.Target.Offset.Y + (2)", "Opacity"), {-2});
}

TEST_F(Expressions, KeyFrameTextsUseStartingAndFinalValues) {
  // Sets the property first, as that is what this.StartingValue will read, then runs an animation
  // whose single key frame sits at the end. The clock moves on only after the start, so one second
  // is far beyond the 10 ms duration and the final key's value is what remains.
  auto key_value = [&](const std::string& text, float start, const char* property = "Opacity") {
    (void)target->set(property, start);
    auto a = comp.create_key_frame_animation(1);
    EXPECT_TRUE(a->insert_expression_key_frame(1.0f, text).has_value());
    a->set_scalar_parameter("F", 0.25f);
    a->set_duration_ticks(10 * kTicksPerMs);
    EXPECT_TRUE(target->start_animation(property, a).has_value());
    now += 1;  // long past the end
    comp.tick();
    return target->get(property)->scalar();
  };
  EXPECT_NEAR(key_value("this.StartingValue + (F - this.StartingValue) * 1", 0.75f), 0.25f, 1e-6);
  EXPECT_NEAR(key_value("this.StartingValue + (F - this.StartingValue) * 0.5", 0.75f), 0.5f, 1e-6);
  // A factor above 1 overshoots: 1 - 0.75 * 1.0431 is about 0.218, below the 0.25 it heads for.
  EXPECT_NEAR(key_value("this.StartingValue + (F - this.StartingValue) * 1.0431", 1.0f), 1.0f - 0.75f * 1.0431f,
              1e-6);
  EXPECT_NEAR(key_value("this.StartingValue - 6.2832", 1.0f, "RotationAngle"), 1.0f - 6.2832f, 1e-5);
  EXPECT_NEAR(key_value("this.StartingValue + 0.7853982", 1.0f, "RotationAngle"), 1.7853982f, 1e-6);
  EXPECT_NEAR(key_value("this.StartingValue", 0.4f), 0.4f, 1e-6);
}

// Besides broken syntax, the parser itself refuses unknown functions and wrong argument counts, as
// in Nope(1), Vector2(1) and Cos(). Unknown value names are different: they parse and fail only on
// evaluation.
TEST(ExpressionParse, RefusesBadTextsWithAnError) {
  for (const char* text : {"", "1 +", "(1", "1)", "Vector2(1,", "Vector2(1 2)", "Nope(1)", "Vector2(1)", "w.",
                           "1..2", "3 $ 4", "* 2", "Cos()", "1e"}) {
    auto e = Expression::parse(text);
    EXPECT_FALSE(e.has_value()) << "\"" << text << "\" parsed";
    if (!e) {
      EXPECT_NE(e.error().message.find("expression"), std::string::npos);
    }
  }
}

// Brackets and leading minus signs can each nest without end, so both need a limit; otherwise a
// long text could exhaust the stack of a recursive parser. The limit must still let 60 brackets
// through.
TEST(ExpressionParse, DeepNestingIsRefusedNotRecursedInto) {
  std::string deep(100000, '(');
  deep += "1";
  EXPECT_FALSE(Expression::parse(deep).has_value());
  std::string minus(100000, '-');
  minus += "1";
  EXPECT_FALSE(Expression::parse(minus).has_value());
  std::string fine(60, '(');
  fine += "1" + std::string(60, ')');
  EXPECT_TRUE(Expression::parse(fine).has_value());
}

// Knows a single name, v2, with the value (3, 4), and answers any other with an error. A dotted
// name arrives split into parts, so v2.Y looks up v2 and passes the rest on to pick the component.
struct NoNames final : ExprScope {
  Checked<Value, CompError> resolve(std::span<const std::string> path) const override {
    if (path[0] == "v2") return apply_components(Value(Vec2{3, 4}), path.subspan(1));
    return comp_fail("unknown name \"" + path[0] + "\"");
  }
};

TEST(ExpressionEvaluate, ArithmeticAndErrors) {
  NoNames scope;
  // The repeated operators pin down grouping from the left: 8 / 2 / 2 is 2, not 8, and 1 - 2 - 3
  // is -4, not 2.
  struct Case {
    const char* text;
    std::vector<float> want;  // empty: an error
  } cases[] = {
      {"1 + 2 * 3", {7}},
      {"(1 + 2) * 3", {9}},
      {"-2 * -3", {6}},
      {"8 / 2 / 2", {2}},
      {"1 - 2 - 3", {-4}},
      {"v2 * 2", {6, 8}},
      {"2 * v2 + v2", {9, 12}},
      {"v2.Y", {4}},
      {"Vector3(1, 2, 3).Z", {3}},
      {"Max(1, 5) + Min(1, 5) + Clamp(9, 0, 2)", {8}},
      {"Lerp(v2, Vector2(5, 8), 0.5)", {4, 6}},
      {"Abs(-2.5)", {2.5f}},
      {"1e1 + .5", {10.5f}},
      {"v2 + Vector3(1, 1, 1)", {}},
      {"v2.Z", {}},
      {"v2.Q", {}},
      {"missing + 1", {}},
      {"Vector2(v2, 1)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = Expression::parse(c.text);
    // The failing cases must parse as well: mismatched widths, absent components and unknown names
    // show up only in evaluate().
    ASSERT_TRUE(e.has_value()) << e.error().message;
    auto v = e->evaluate(scope);
    if (c.want.empty()) {
      EXPECT_FALSE(v.has_value());
      continue;
    }
    ASSERT_TRUE(v.has_value()) << v.error().message;
    ASSERT_EQ(v->width, c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_FLOAT_EQ(v->v[i], c.want[i]);
  }
}

}  // namespace
}  // namespace velka
