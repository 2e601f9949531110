// The viewport and the modify panel as the user's hand works them: viewportStroke,
// modPanel.setCurrentObject, modPanel.pressButton.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "host/interface.h"
#include "host/modes.h"
#include "host/viewport.h"
#include "number_text.h"
#include "script/builtins.h"
#include "ui/model.h"

namespace HostScript
{
namespace
{
INode* nodeOfModifier(Modifier* m)
{
	std::vector<INode*> all;
	allNodes(GetCOREInterface()->GetRootNode(), all);
	for (INode* n : all)
		for (Modifier* on : modifiersOf(n))
			if (on == m)
				return n;
	return nullptr;
}

// A key as a script names it: a virtual-key code, a letter or digit, or #space, #escape and the like.
WPARAM virtualKey(Value* v)
{
	if (is_integer(v) && v->to_int() > 0 && v->to_int() < 256)
		return WPARAM(v->to_int());
	const std::string k = is_string(v) || is_name(v) ? v->to_string() : "";
	if (k.size() == 1 && std::isalnum((unsigned char)k[0]))
		return WPARAM(std::toupper((unsigned char)k[0]));
	static const std::pair<const char*, WPARAM> named[] = {
	    {"space", 0x20},  {"escape", 0x1B}, {"return", 0x0D}, {"tab", 0x09}, {"shift", 0x10},  {"control", 0x11},
	    {"insert", 0x2D}, {"delete", 0x2E}, {"home", 0x24},   {"end", 0x23}, {"pageUp", 0x21}, {"pageDown", 0x22}};
	for (const auto& [name, code] : named)
		if (same(k, name))
			return code;
	if (k.size() >= 2 && (k[0] == 'F' || k[0] == 'f') && std::isdigit((unsigned char)k[1]))
	{
		const int n = std::atoi(k.c_str() + 1);
		if (n >= 1 && n <= 12 && k == std::string(1, k[0]) + std::to_string(n))
			return WPARAM(0x6F + n);
	}
	throw RuntimeError("viewportStroke: unknown key " + quoted(v));
}

// A stroke of the user's hand in the active viewport: its points (world positions, or with
// screen:true fractions of the view from its top left) pressed, dragged and released with the
// button, keys: held through it. The viewport sends it to the active command mode; a window that
// mode opens gets it too, one message a frame, and is closed after it, as the user closes it.
Value* viewportStroke(BuiltinCall& c)
{
	auto& args = c.Args;
	const Keywords& keys = c.Keys;
	onlyKeywords("viewportStroke", keys, {"button", "keys", "screen"});
	check_arg_count(viewportStroke, 1, int(args.size()));
	if (!is_array(args[0]) || static_cast<Array*>(args[0])->Items.empty())
		throw RuntimeError("viewportStroke needs an array of one or more [x, y, z] points, got " + quoted(args[0]));
	Value* button = keyword(keys, "button");
	const bool right = button && is_name(button) && same(button->to_string(), "right");
	if (button && (!is_name(button) || (!right && !same(button->to_string(), "left"))))
		throw RuntimeError("viewportStroke: button:" + quoted(button) + ", expected #left or #right");
	Value* screenKey = keyword(keys, "screen");
	const bool screen = screenKey && truth(screenKey);
	std::vector<WPARAM> held;
	if (Value* k = keyword(keys, "keys"))
	{
		std::vector<Value*> list = is_array(k) ? static_cast<Array*>(k)->Items : std::vector<Value*>{k};
		for (Value* key : list)
			held.push_back(virtualKey(key));
	}
	std::vector<Point3> points;
	for (Value* v : static_cast<Array*>(args[0])->Items)
	{
		if (v->kind() != ValueKind::Point3Value)
			throw TypeError("viewportStroke", v, &Point3_class);
		points.push_back(v->to_point3());
		const Point3& p = points.back();
		if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
			throw RuntimeError("viewportStroke: " + quoted(v) + " is no position");
		if (screen && !(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1))
			throw RuntimeError("viewportStroke: [" + numberText(p.x) + ", " + numberText(p.y) +
			                   "] is off the view (screen:true takes fractions 0 to 1)");
	}
	GetCOREInterface()->ViewportStroke(points, right, held, screen);
	return ok();
}

Value* setCurrentObject(BuiltinCall& c)
{
	auto& args = c.Args;
	// The modifier's node selected, the modifier open in the modify panel.
	check_arg_count(modPanel.setCurrentObject, 1, int(args.size()));
	Modifier* m = args[0]->kind() == ValueKind::SubAnim
	                  ? dynamic_cast<Modifier*>(static_cast<SubAnimValue*>(args[0])->anim())
	                  : nullptr;
	INode* owner = m ? nodeOfModifier(m) : nullptr;
	if (!owner)
		throw RuntimeError("modPanel.setCurrentObject: " + quoted(args[0]) + " is no modifier on a node's stack");
	Interface* ip = GetCOREInterface();
	ip->CloseModifier();
	ip->ClearNodeSelection();
	ip->SelectNode(owner, 0);
	// The views showed the node before the user picked it, and show it again as the panel opens:
	// its modifiers have their per-node data when the panel opens and their caches when its first
	// button is clicked.
	owner->EvalWorldState(ip->GetTime());
	ip->OpenModifier(m);
	owner->EvalWorldState(ip->GetTime());
	return true_value;
}

Value* pressButton(BuiltinCall& c)
{
	auto& args = c.Args;
	// A button of the modify panel's pages, by its text, clicked as the user clicks it.
	check_arg_count(modPanel.pressButton, 1, int(args.size()));
	type_check(args[0], String, "modPanel.pressButton");
	if (HWND b = GetCOREInterface()->PanelControl(args[0]->to_string()))
		return bool_result(VXUI::click(b));
	throw RuntimeError(std::string("modPanel.pressButton: no button \"") + args[0]->to_string() +
	                   "\" on the modify panel");
}

constexpr Builtin Functions[] = {{"viewportStroke", viewportStroke, true},
                                 {"modPanel.setCurrentObject", setCurrentObject},
                                 {"modPanel.pressButton", pressButton}};
} // namespace

std::span<const Builtin> viewportBuiltins()
{
	return Functions;
}
} // namespace HostScript
