#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/expect_error.hpp"

namespace vexa {
namespace {

using test::failure;

// A model over Integer variables x, y, z (and any others named in `order`,
// inserted in that order): objective x + objective_z z, constraints
// "sum": 2 x + 3 y <= 5 and "prod": prod_bias y z + x == 1, added in `keys` order.
struct Spec {
    std::vector<const char*> order{"x", "y", "z"};
    std::vector<const char*> keys{"sum", "prod"};
    // y removed and inserted again after z: ids x 0, z 2, y 3.
    bool reinsert_y = false;
    double y_upper = 10.0;
    double objective_z = 2.0;
    double prod_bias = 1.0;
};

Model model_of(const Spec& spec) {
    Model m("m", Sense::Min);
    const ArcEnv& env = m.environment();
    for (const char* name : spec.order) {
        const double upper = std::string(name) == "y" ? spec.y_upper : 10.0;
        m.add_var(name, Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(upper)});
    }
    if (spec.reinsert_y) {
        env.remove(env.lookup("y"));
        m.add_var("y", Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(spec.y_upper)});
    }
    const VarRef x = env.lookup("x"), y = env.lookup("y"), z = env.lookup("z");
    m.set_objective(x + z * spec.objective_z);
    for (const std::string key : spec.keys) {
        if (key == "sum") m.add_constraint(Constraint(x * 2.0 + y * 3.0, Comparator::Le, 5.0), key);
        if (key == "prod") m.add_constraint(Constraint(y * z * spec.prod_bias + x, Comparator::Eq, 1.0), key);
    }
    return m;
}

TEST(ContentComparison, ModelsMatchVariablesByNameWhateverTheirIds) {
    const Model ours = model_of({.reinsert_y = true});
    const Model same = model_of({.order = {"w", "z", "y", "x"}, .keys = {"prod", "sum"}});
    EXPECT_TRUE(ours.equal_contents(same));
    EXPECT_FALSE(same.equal_contents(ours));  // w has no namesake in ours
    EXPECT_TRUE(ours.constraints().equal_contents(same.constraints()));
    EXPECT_TRUE(ours.equal_contents(ours));

    struct Case {
        const char* name;
        Spec theirs;
        bool constraints_equal;
    };
    const Case differences[] = {
        {"the bounds of y", {.order = {"z", "y", "x"}, .y_upper = 9.0}, false},
        {"a bias of the objective", {.order = {"z", "y", "x"}, .objective_z = 3.0}, true},
        {"a bias of one constraint", {.order = {"z", "y", "x"}, .prod_bias = 2.0}, false},
        {"a constraint missing", {.order = {"z", "y", "x"}, .keys = {"sum"}}, false},
    };
    for (const Case& c : differences) {
        SCOPED_TRACE(c.name);
        const Model theirs = model_of(c.theirs);
        EXPECT_FALSE(ours.equal_contents(theirs));
        EXPECT_EQ(ours.constraints().equal_contents(theirs.constraints()), c.constraints_equal);
    }
}

// A collection may hold constraints of several environments: each pair of
// environments is compared, and its variables matched, on its own.
TEST(ContentComparison, ACollectionComparesEachPairOfEnvironmentsOnItsOwn) {
    const Model p = model_of({.reinsert_y = true});
    const Model q = model_of({.order = {"z", "x", "y"}, .prod_bias = 4.0});
    const Model p_same = model_of({.order = {"y", "z", "x"}});
    const Model q_same = model_of({.order = {"x", "z", "y"}, .prod_bias = 4.0});
    auto mixed = [](const Model& first, const Model& second) {
        ConstraintCollection c;
        c.add_constraint(first.constraints().get("sum"), "a");
        c.add_constraint(first.constraints().get("prod"), "b");
        c.add_constraint(second.constraints().get("prod"), "c");
        c.add_constraint(second.constraints().get("sum"), "d");
        return c;
    };
    const ConstraintCollection ours = mixed(p, q);
    EXPECT_TRUE(ours.equal_contents(mixed(p_same, q_same)));
    EXPECT_TRUE(ours.equal_contents(ours));
    // The pairs crossed over: "b" and "c" differ in their biases.
    EXPECT_FALSE(ours.equal_contents(mixed(q_same, p_same)));
    const Model q_bounds = model_of({.order = {"x", "z", "y"}, .y_upper = 9.0, .prod_bias = 4.0});
    EXPECT_FALSE(ours.equal_contents(mixed(p_same, q_bounds)));
}

// A variable removed from the environment while an expression still holds it
// is an internal fault, whether or not an earlier item already differs.
TEST(ContentComparison, AnItemVariableMissingFromItsEnvironmentIsRefused) {
    const ArcEnv env = ArcEnv::make_default();
    const VarRef x = env.insert("x", Vtype::Real), y = env.insert("y", Vtype::Real);
    const Expression e = x * 1.0 + y * 1.0;
    env.remove(y);
    const ArcEnv other = ArcEnv::make_default();
    const VarRef ox = other.insert("x", Vtype::Real);
    other.insert("y", Vtype::Real);
    for (const Expression& theirs : {e, ox * 1.0, ox * 5.0})
        EXPECT_EQ(failure([&] { (void)e.equal_contents(theirs); }, ErrorKind::VariableNotExisting),
                  "variable does not exist: " + std::to_string(y.id()));
    // The environments differ: no item is looked at.
    const ArcEnv unlike = ArcEnv::make_default();
    const VarRef ux = unlike.insert("x", Vtype::Integer);
    EXPECT_FALSE(e.equal_contents(ux * 1.0));
}

}  // namespace
}  // namespace vexa
