/*
 * Reads descriptions of primitive classes from XML nodes and answers questions from them: what
 * default a parameter gets, whether a primitive matches a configuration, and which choices a combo
 * offers. A class starts from default settings or from a copy of its parent class, then takes its
 * own attributes, parameters and children on top. A default may be a pattern that refers to other
 * parameters, so computing a value and expanding a pattern call each other, with per-thread state
 * to end cycles. A reader that returns false can leave its object partly filled.
 */
#include "vyx/kest/primitive_class.h"

#include <cstring>
#include <set>

#include "kest_text.h"
#include "kest_xml.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXKEST
{

namespace
{
// "true" or "false"; absent leaves the flag and says false; other text is reported.
bool readBoolAttribute(bool& result, xmlNodePtr node, const char* name, const char* fileName, CKestConfig& config)
{
	std::string value;
	if (!KestXml::getPropertyString(value, node, name))
		return false;
	if (value == "true")
		result = true;
	else if (value == "false")
		result = false;
	else
	{
		// The class reader ignores the result for its flags, so a misspelt value such as "True" is
		// reported but the class still loads, with the flag as it was.
		config.reportSyntaxError(fileName, node, "Unknown (%s) parameter (%s), should be false or true", name,
		                         value.c_str());
		return false;
	}
	return true;
}

bool readFloatAttribute(float& result, xmlNodePtr node, const char* name)
{
	std::string value;
	if (!KestXml::getPropertyString(value, node, name))
		return false;
	result = VXMISC::scanFloat(value.c_str()); // 0 when nothing reads
	return true;
}

uint8 colorChannel(float value)
{
	// Written as a negated test so that NaN also gives 0. Both limits come before the cast because
	// converting an out-of-range float to uint8 is undefined. In range the fraction is cut: 127.9
	// gives 127.
	if (!(value > 0.f))
		return 0;
	if (value > 255.f)
		return 255;
	return uint8(value);
}

// R, G and B together, A 255 when absent; without all three the colour is left as it was.
bool readColor(CRGBA& color, xmlNodePtr node)
{
	float r, g, b, a = 255.f;
	if (!readFloatAttribute(r, node, "R") || !readFloatAttribute(g, node, "G") || !readFloatAttribute(b, node, "B"))
		return false;
	readFloatAttribute(a, node, "A");
	color.set(colorChannel(r), colorChannel(g), colorChannel(b), colorChannel(a));
	return true;
}

bool readDefaultValues(std::vector<CPrimitiveClass::CDefaultValue>& values, xmlNodePtr node, const char* fileName,
                       CKestConfig& config)
{
	values.clear();
	values.resize(KestXml::countChildren(node, "DEFAULT_VALUE"));
	size_t k = 0;
	for (xmlNodePtr valueNode = KestXml::getFirstChildNode(node, "DEFAULT_VALUE"); valueNode && k < values.size();
	     valueNode = KestXml::getNextChildNode(valueNode, "DEFAULT_VALUE"), ++k)
	{
		values[k].GenId = false;
		std::string genId;
		// Any GEN_ID text but "false" marks the entry as generated; its VALUE is then not read and
		// its text stays empty. An entry without GEN_ID, or with "false", must have a VALUE.
		if (KestXml::getPropertyString(genId, valueNode, "GEN_ID") && genId != "false")
			values[k].GenId = true;
		else if (!config.readRequiredAttribute(values[k].Value, fileName, valueNode, "VALUE"))
			return false;
	}
	return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Class reader

bool CPrimitiveClass::read(xmlNodePtr primitiveNode, const char* fileName, const char* className,
                           std::set<std::string>& contextNames, std::map<std::string, std::string>& contextFileLookup,
                           CKestConfig& config, bool scanComboFiles)
{
	// These settings last only for a class without a parent. Otherwise the copy of the parent
	// below replaces them, and an absent attribute then means the parent's setting.
	AutoInit = false;
	Deletable = true;
	FileExtension.clear();
	FileType.clear();
	Collision = false;
	LinkBrothers = false;
	ShowArrow = true;
	Numberize = true;
	Visible = true;

	std::string parentName;
	if (KestXml::getPropertyString(parentName, primitiveNode, "PARENT_CLASS"))
	{
		// The lookup needs the parent to be in the configuration already, so a parent class has to
		// be read before the classes derived from it.
		const CPrimitiveClass* parent = config.getPrimitiveClass(parentName.c_str());
		if (!parent)
		{
			config.reportSyntaxError(fileName, primitiveNode, "Can't find parent class (%s) for class (%s)",
			                         parentName.c_str(), className);
			return false;
		}
		// Copies everything, parameters and child lists included. The name and the attributes
		// therefore have to be set after this point, or the parent's would overwrite them.
		if (parent != this)
			*this = *parent;
	}

	Name = className;

	std::string type;
	// Required even with a parent class: the type is not inherited.
	if (!config.readRequiredAttribute(type, fileName, primitiveNode, "TYPE"))
		return false;
	if (type == "node")
		Type = Node;
	else if (type == "point")
		Type = Point;
	else if (type == "path")
		Type = Path;
	else if (type == "zone")
		Type = Zone;
	else if (type == "bitmap")
		Type = Bitmap;
	else if (type == "alias")
		Type = Alias;
	else
	{
		config.reportSyntaxError(fileName, primitiveNode, "Unknown primitive type (%s)", type.c_str());
		return false;
	}

	readColor(Color, primitiveNode);
	readBoolAttribute(AutoInit, primitiveNode, "AUTO_INIT", fileName, config);
	readBoolAttribute(Deletable, primitiveNode, "DELETABLE", fileName, config);
	KestXml::getPropertyString(FileExtension, primitiveNode, "FILE_EXTENSION");
	KestXml::getPropertyString(FileType, primitiveNode, "FILE_TYPE");
	readBoolAttribute(Collision, primitiveNode, "COLLISION", fileName, config);
	readBoolAttribute(LinkBrothers, primitiveNode, "LINK_BROTHERS", fileName, config);
	readBoolAttribute(ShowArrow, primitiveNode, "SHOW_ARROW", fileName, config);
	readBoolAttribute(Numberize, primitiveNode, "NUMBERIZE", fileName, config);
	readBoolAttribute(Visible, primitiveNode, "VISIBLE", fileName, config);

	for (xmlNodePtr paramNode = KestXml::getFirstChildNode(primitiveNode, "PARAMETER"); paramNode;
	     paramNode = KestXml::getNextChildNode(paramNode, "PARAMETER"))
	{
		std::string name;
		if (!config.readRequiredAttribute(name, fileName, paramNode, "NAME"))
			return false;

		// A redefined parameter replaces the older one and moves to the end.
		for (size_t i = Parameters.size(); i-- > 0;)
		{
			// Runs from the back, so an erase does not move the entries still to be checked.
			// Nothing of the older parameter is merged: a redefinition with only NAME and TYPE
			// also drops the inherited default and combo values.
			if (Parameters[i].Name == name)
				Parameters.erase(Parameters.begin() + std::ptrdiff_t(i));
		}
		Parameters.emplace_back();
		CParameter& parameter = Parameters.back();
		parameter.Name = name;

		std::string paramType;
		if (!config.readRequiredAttribute(paramType, fileName, paramNode, "TYPE"))
			return false;
		if (paramType == "boolean")
			parameter.Type = CParameter::Boolean;
		else if (paramType == "const_string")
			parameter.Type = CParameter::ConstString;
		else if (paramType == "string")
			parameter.Type = CParameter::String;
		else if (paramType == "string_array")
			parameter.Type = CParameter::StringArray;
		else if (paramType == "const_string_array")
			parameter.Type = CParameter::ConstStringArray;
		else
		{
			config.reportSyntaxError(fileName, paramNode, "Unknown primitive parameter type (%s)", paramType.c_str());
			return false;
		}

		// The flags in the order they are read, with their defaults.
		static const struct
		{
			// Pointers to members let one loop read all these flags, so a further flag needs only
			// a row in the table.
			bool CParameter::*Flag;
			const char* Name;
			bool Default;
		} flags[] = {
		    {&CParameter::Visible, "VISIBLE", true},    {&CParameter::Filename, "FILENAME", false},
		    {&CParameter::Lookup, "LOOKUP", false},     {&CParameter::ReadOnly, "READ_ONLY", false},
		    {&CParameter::Editable, "EDITABLE", false}, {&CParameter::SortEntries, "SORT_ENTRIES", false},
		    {&CParameter::ShowHS, "SHOW_HS", false},
		};
		for (const auto& f : flags)
		{
			// The default is stored first because readBoolAttribute writes only when the text is
			// valid.
			parameter.*f.Flag = f.Default;
			readBoolAttribute(parameter.*f.Flag, paramNode, f.Name, fileName, config);
		}

		parameter.WidgetHeight = 100;
		// The 100 stands only when the attribute is absent: "80px" gives 80, and text without
		// digits gives 0.
		std::string height;
		if (KestXml::getPropertyString(height, paramNode, "WIDGET_HEIGHT"))
			parameter.WidgetHeight = KestText::toInt(height.c_str());

		parameter.FileExtension.clear();
		KestXml::getPropertyString(parameter.FileExtension, paramNode, "FILE_EXTENSION");
		// Lower case is what the COMBO_FILES scan below relies on: it compares this with the
		// lower-cased extension of each file, so the extension has to be read before the scan.
		parameter.FileExtension = toLower(parameter.FileExtension);
		parameter.Autoname.clear();
		KestXml::getPropertyString(parameter.Autoname, paramNode, "AUTONAME");
		parameter.Folder.clear();
		KestXml::getPropertyString(parameter.Folder, paramNode, "FOLDER");
		parameter.Folder = toLower(parameter.Folder);

		for (xmlNodePtr comboNode = KestXml::getFirstChildNode(paramNode, "COMBO_VALUES"); comboNode;
		     comboNode = KestXml::getNextChildNode(comboNode, "COMBO_VALUES"))
		{
			std::string context;
			if (!config.readRequiredAttribute(context, fileName, comboNode, "CONTEXT_NAME"))
				return false;
			contextNames.insert(context);
			// The map entry is created on first use, so several COMBO_VALUES elements with the
			// same context add to one list, in document order.
			CComboValues& combo = parameter.ComboValues[context];
			for (xmlNodePtr valueNode = KestXml::getFirstChildNode(comboNode, "CONTEXT_VALUE"); valueNode;
			     valueNode = KestXml::getNextChildNode(valueNode, "CONTEXT_VALUE"))
			{
				std::string value;
				if (!config.readRequiredAttribute(value, fileName, valueNode, "VALUE"))
					return false;
				combo.Values.push_back(value);
			}
		}

		for (xmlNodePtr comboNode = KestXml::getFirstChildNode(paramNode, "COMBO_FILES"); comboNode;
		     comboNode = KestXml::getNextChildNode(comboNode, "COMBO_FILES"))
		{
			std::string context;
			if (!config.readRequiredAttribute(context, fileName, comboNode, "CONTEXT_NAME"))
				return false;
			std::string path;
			// PATH wins when both attributes are present. It lists files now, while PRIM_PATH is
			// only stored, to be looked up in a primitive tree later by resolvePrimitivePaths.
			if (KestXml::getPropertyString(path, comboNode, "PATH"))
			{
				if (!scanComboFiles)
					continue;
				std::vector<std::string> files;
				CPath::listPathContent(path, true, false, true, files, nullptr, false);
				// Skipped before the context is recorded, so a directory without files adds no
				// context name. One whose files all have another extension still does.
				if (files.empty())
					continue;
				contextNames.insert(context);
				for (const std::string& file : files)
				{
					if (toLower(CFile::getExtension(file)) != parameter.FileExtension)
						continue;
					std::string lowerName = toLower(CFile::getFilenameWithoutExtension(file));
					parameter.ComboValues[context].Values.push_back(lowerName);
					// The first file met keeps the name. With a/Bot.x and then b/bot.x, "bot" is
					// listed twice among the choices but looks up a/Bot.x.
					contextFileLookup.emplace(lowerName, file);
				}
			}
			else
			{
				std::string primPath;
				if (!config.readRequiredAttribute(primPath, fileName, comboNode, "PRIM_PATH"))
					return false;
				contextNames.insert(context);
				parameter.ComboValues[context].PrimitivePaths.push_back(primPath);
			}
		}

		if (!readDefaultValues(parameter.DefaultValue, paramNode, fileName, config))
			return false;
	}

	// The three kinds of children differ in their element, their list and whether NAME is
	// required. New entries go after those inherited from the parent class; unlike parameters,
	// they do not replace one of the same name.
	struct
	{
		const char* Element;
		std::vector<CChild>* List;
		bool Static;
	} lists[] = {{"STATIC_CHILD", &StaticChildren, true},
	             {"DYNAMIC_CHILD", &DynamicChildren, false},
	             {"GENERATED_CHILD", &GeneratedChildren, false}};
	for (auto& list : lists)
	{
		list.List->reserve(list.List->size() + KestXml::countChildren(primitiveNode, list.Element));
		for (xmlNodePtr childNode = KestXml::getFirstChildNode(primitiveNode, list.Element); childNode;
		     childNode = KestXml::getNextChildNode(childNode, list.Element))
		{
			list.List->emplace_back();
			if (!readChild(list.List->back(), childNode, fileName, list.Static, config))
				return false;
		}
	}
	return true;
}

bool CPrimitiveClass::readChild(CChild& child, xmlNodePtr childNode, const char* fileName, bool staticChild,
                                CKestConfig& config)
{
	if (!config.readRequiredAttribute(child.ClassName, fileName, childNode, "CLASS_NAME"))
		return false;
	// Only static children need a NAME; for the other kinds the attribute is not read.
	if (staticChild && !config.readRequiredAttribute(child.Name, fileName, childNode, "NAME"))
		return false;
	child.Parameters.reserve(KestXml::countChildren(childNode, "PARAMETER"));
	for (xmlNodePtr paramNode = KestXml::getFirstChildNode(childNode, "PARAMETER"); paramNode;
	     paramNode = KestXml::getNextChildNode(paramNode, "PARAMETER"))
	{
		child.Parameters.emplace_back();
		CChildParameter& parameter = child.Parameters.back();
		if (!config.readRequiredAttribute(parameter.Name, fileName, paramNode, "NAME"))
			return false;
		if (!readDefaultValues(parameter.DefaultValue, paramNode, fileName, config))
			return false;
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Configuration records

bool CPrimitiveConfiguration::read(xmlNodePtr configurationNode, const char* fileName, const char* name,
                                   CKestConfig& config)
{
	Name = name;
	readColor(Color, configurationNode);
	MatchGroups.reserve(KestXml::countChildren(configurationNode, "MATCH_GROUP"));
	for (xmlNodePtr groupNode = KestXml::getFirstChildNode(configurationNode, "MATCH_GROUP"); groupNode;
	     groupNode = KestXml::getNextChildNode(groupNode, "MATCH_GROUP"))
	{
		MatchGroups.emplace_back();
		TMatchGroup& group = MatchGroups.back();
		group.reserve(KestXml::countChildren(groupNode, "MATCH"));
		for (xmlNodePtr matchNode = KestXml::getFirstChildNode(groupNode, "MATCH"); matchNode;
		     matchNode = KestXml::getNextChildNode(matchNode, "MATCH"))
		{
			group.emplace_back();
			if (!config.readRequiredAttribute(group.back().first, fileName, matchNode, "NAME"))
			{
				config.reportSyntaxError(fileName, matchNode, "Missing match name in configuration (%s)",
				                         group.back().first.c_str());
				return false;
			}
			// Unlike NAME, a missing VALUE does not end the read.
			config.readRequiredAttribute(group.back().second, fileName, matchNode, "VALUE");
		}
	}
	return true;
}

bool CPrimitiveConfiguration::matches(const IPrimitive& primitive) const
{
	// One group is enough, but within it all pairs must hold. With the groups {class=npc,
	// kind=guard} and {class=bot}, a primitive of class "Bot" fails the first pair, leaves that
	// group and matches the second. Values ignore case, property names do not. A group without
	// pairs matches any primitive; a configuration without groups matches none.
	for (const TMatchGroup& group : MatchGroups)
	{
		bool all = true;
		for (const auto& pair : group)
		{
			const std::string wanted = toLower(pair.second);
			std::string value;
			const std::vector<std::string>* values = nullptr;
			bool found = false;
			if (primitive.getPropertyByName(pair.first.c_str(), value))
				found = toLower(value) == wanted;
			else if (primitive.getPropertyByName(pair.first.c_str(), values))
			{
				// An array property matches when at least one of its items does.
				for (const std::string& v : *values)
				{
					if (toLower(v) == wanted)
					{
						found = true;
						break;
					}
				}
			}
			if (!found)
			{
				all = false;
				break;
			}
		}
		if (all)
			return true;
	}
	return false;
}

// ---------------------------------------------------------------------------------------------
// Parameters

CPrimitiveClass::CParameter::CParameter(const IProperty& property, const char* name)
{
	Name = name ? name : "";
	// Anything that is not a plain string property, a colour included, is described as a string
	// array.
	Type = dynamic_cast<const CPropertyString*>(&property) ? String : StringArray;
	Visible = true;
	Filename = false;
}

bool CPrimitiveClass::CParameter::operator==(const CParameter& other) const
{
	// Only these six fields count; the pattern, the folder, the widget height and the other flags
	// do not. operator< has to compare the same fields, or sorted containers and this operator
	// would disagree on what is equal.
	return Type == other.Type && Name == other.Name && Visible == other.Visible && Filename == other.Filename &&
	       ComboValues == other.ComboValues && DefaultValue == other.DefaultValue;
}

bool CPrimitiveClass::CParameter::operator<(const CParameter& other) const
{
	if (Name != other.Name)
		return Name < other.Name;
	if (Type != other.Type)
		return Type < other.Type;
	if (Visible != other.Visible)
		return Visible < other.Visible;
	if (Filename != other.Filename)
		return Filename < other.Filename;
	if (!(ComboValues == other.ComboValues))
		return ComboValues < other.ComboValues;
	return DefaultValue < other.DefaultValue;
}

namespace
{
// The expansions under way on this thread: a reference to one of them contributes nothing, and
// a budget bounds the work of patterns that refer to one parameter many times over.
struct CAutonameState
{
	// A stack: an expansion pushes its parameter at the start and pops it at the end. Empty means
	// that no expansion is running on this thread.
	std::vector<const CPrimitiveClass::CParameter*> Active;
	// References still allowed, shared by the outermost expansion and those nested in it.
	uint32 Budget = 0;
};
thread_local CAutonameState AutonameState;
// Cycle detection alone does not bound the work: in a chain where each pattern names the next
// parameter twice, the expansions double at each step, about a billion after 30 steps.
constexpr uint32 AutonameReferenceBudget = 10000;
} // namespace

bool CPrimitiveClass::CParameter::computeDefaultValue(std::string& result, const IPrimitive& primitive,
                                                      const CPrimitiveClass& primitiveClass, std::string* origin) const
{
	result.clear();
	if (Autoname.empty())
	{
		if (origin)
			*origin = "Default value";
		// A single value takes only the first default, even if the parameter lists several. A
		// generated entry has no text and so gives an empty result.
		if (!DefaultValue.empty())
			result = DefaultValue[0].Value;
		return true;
	}
	if (origin)
		*origin = "Autoname value : " + Autoname;
	return expandAutoname(result, primitive, primitiveClass);
}

bool CPrimitiveClass::CParameter::computeDefaultValues(std::vector<std::string>& result, const IPrimitive& primitive,
                                                       const CPrimitiveClass& primitiveClass) const
{
	if (Autoname.empty())
	{
		result.clear();
		for (const CDefaultValue& value : DefaultValue)
			result.push_back(value.Value);
		return true;
	}
	std::string text;
	// The expanded text is cut at line feeds, the separator expandAutoname puts between array
	// items. "a\n\nb" gives "a", an empty item and "b"; "a\n" gives only "a", and an empty text
	// gives no items.
	expandAutoname(text, primitive, primitiveClass);
	result.clear();
	std::string::size_type start = 0;
	for (;;)
	{
		std::string::size_type lf = text.find('\n', start);
		if (lf == std::string::npos)
			break;
		result.push_back(text.substr(start, lf - start));
		start = lf + 1;
	}
	if (start < text.size())
		result.push_back(text.substr(start));
	return true;
}

bool CPrimitiveClass::CParameter::expandAutoname(std::string& result, const IPrimitive& primitive,
                                                 const CPrimitiveClass& primitiveClass) const
{
	CAutonameState& state = AutonameState;
	// Decided before the push below. Only the outermost call refills the budget; nested calls
	// spend what is left of it.
	const bool outermost = state.Active.empty();
	if (outermost)
		state.Budget = AutonameReferenceBudget;
	state.Active.push_back(this);

	// Built apart from result, which may be one of the properties read on the way.
	std::string text;
	// Example: "$class$_$name$" on a primitive with class "npc" and name "bob". The first pair of
	// signs is at 0 and 6, so "npc" is added and pos becomes 7. The next sign is at 8, which adds
	// "_", its partner is at 13, which adds "bob", and the empty rest ends the loop with
	// "npc_bob".
	std::string::size_type pos = 0;
	for (;;)
	{
		std::string::size_type open = Autoname.find('$', pos);
		if (open == std::string::npos)
		{
			text += Autoname.substr(pos);
			break;
		}
		text += Autoname.substr(pos, open - pos);
		std::string::size_type close = Autoname.find('$', open + 1);
		// A $ without a partner ends the expansion, and the text from it on is dropped: "a$b"
		// gives "a".
		if (close == std::string::npos)
			break;
		const std::string name = Autoname.substr(open + 1, close - open - 1);
		pos = close + 1;

		const CParameter* referenced = nullptr;
		for (const CParameter& parameter : primitiveClass.Parameters)
		{
			if (parameter.Name == name)
			{
				referenced = &parameter;
				break;
			}
		}
		// The name must be a parameter of the class; a property of that name on the primitive is
		// not enough. Once the budget is spent, references add nothing but the plain text between
		// them is still copied.
		if (!referenced || state.Budget == 0)
			continue;
		--state.Budget;

		const IProperty* property = nullptr;
		const CPropertyString* propString = nullptr;
		const CPropertyStringArray* propArray = nullptr;
		// Asks for the plain property, because the typed overloads log a warning when the kind
		// differs.
		if (primitive.getPropertyByName(name.c_str(), property))
		{
			propString = dynamic_cast<const CPropertyString*>(property);
			propArray = dynamic_cast<const CPropertyStringArray*>(property);
		}
		// A stored value wins over the parameter's default; an empty one counts as missing.
		if (propString && !propString->String.empty())
			text += propString->String;
		else if (propArray && !propArray->StringArray.empty())
		{
			for (size_t i = 0; i < propArray->StringArray.size(); ++i)
			{
				if (i)
					text += '\n';
				text += propArray->StringArray[i];
			}
		}
		else
		{
			// Example: A is "$B$x" and B is "$A$y", both properties empty. Expanding A computes B,
			// where A is already active and adds nothing, so B gives "y" and A gives "yx". Without
			// this test the two would call each other until the stack ran out.
			bool active = false;
			for (const CParameter* p : state.Active)
				active = active || p == referenced;
			if (!active)
			{
				std::string value;
				// The value is used for this text only and is not stored in the primitive.
				referenced->computeDefaultValue(value, primitive, primitiveClass);
				text += value;
			}
		}
	}

	result = text;
	// Has to balance the push above, or later expansions on this thread would not count as
	// outermost and would not get a new budget.
	state.Active.pop_back();
	return true;
}

// ---------------------------------------------------------------------------------------------
// Combo choices

void CPrimitiveClass::CComboValues::appendValues(std::vector<std::string>& list) const
{
	list.insert(list.end(), Values.begin(), Values.end());
}

void CPrimitiveClass::CComboValues::appendChildNames(std::vector<std::string>& list,
                                                     const std::vector<const IPrimitive*>& primitives) const
{
	// The set sorts the names and removes repeats among them; names already in the list are not
	// compared. Null primitives and children without a string name are skipped.
	std::set<std::string> names;
	for (const IPrimitive* primitive : primitives)
	{
		if (!primitive)
			continue;
		for (uint32 i = 0; i < primitive->getNumChildren(); ++i)
		{
			const IPrimitive* child = nullptr;
			std::string name;
			if (primitive->getChild(child, i) && child->getPropertyByName("name", name))
				names.insert(name);
		}
	}
	list.insert(list.end(), names.begin(), names.end());
}

void CPrimitiveClass::CComboValues::resolvePrimitivePaths(std::vector<const IPrimitive*>& result,
                                                          const std::vector<const IPrimitive*>& startPrimitives) const
{
	for (const std::string& path : PrimitivePaths)
	{
		// A path counts only when the start primitives agree on one target. Starts that reach the
		// same node count once in the set; if two starts reach different nodes, or none reaches
		// any, the path adds nothing. Targets follow the order of the paths, and two paths to one
		// node add it twice.
		std::set<const IPrimitive*> found;
		for (const IPrimitive* start : startPrimitives)
		{
			if (!start)
				continue;
			if (const IPrimitive* target = start->findByPath(path))
				found.insert(target);
		}
		if (found.size() == 1)
			result.push_back(*found.begin());
	}
}

} // namespace VXKEST
