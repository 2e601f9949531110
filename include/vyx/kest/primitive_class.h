// Primitive classes: what a kind of Kest primitive is (type, colour, flags, parameters with
// their defaults and choices, declared children), and the configuration records.
#ifndef VX_KEST_PRIMITIVE_CLASS_H
#define VX_KEST_PRIMITIVE_CLASS_H

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <libxml/tree.h>

#include "vyx/kest/primitive.h"
#include "vyx/misc/rgba.h"

namespace VXKEST
{

class CKestConfig;

class CPrimitiveClass
{
public:
	enum PrimitiveType : sint32
	{
		Node = 0,
		Point = 1,
		Path = 2,
		Bitmap = 3,
		Zone = 4,
		Alias = 5
	};

	class CDefaultValue
	{
	public:
		std::string Value;
		// A value that tools generate: Value is empty.
		bool GenId = false;

		bool operator==(const CDefaultValue& other) const { return Value == other.Value && GenId == other.GenId; }
		bool operator<(const CDefaultValue& other) const
		{
			if (Value != other.Value)
				return Value < other.Value;
			return GenId < other.GenId;
		}
	};

	// The choices of a parameter in one context.
	class CComboValues
	{
	public:
		std::vector<std::string> Values;
		std::vector<std::string> PrimitivePaths;

		// Combo values compare by their values alone.
		bool operator==(const CComboValues& other) const { return Values == other.Values; }
		bool operator<(const CComboValues& other) const { return Values < other.Values; }

		void appendValues(std::vector<std::string>& list) const;
		// The distinct "name" properties of the children of the primitives, sorted.
		void appendChildNames(std::vector<std::string>& list, const std::vector<const IPrimitive*>& primitives) const;
		// Each path that leads to exactly one primitive from the start primitives adds it.
		void resolvePrimitivePaths(std::vector<const IPrimitive*>& result,
		                           const std::vector<const IPrimitive*>& startPrimitives) const;
	};

	class CParameter
	{
	public:
		enum ParameterType : sint32
		{
			Boolean = 0,
			ConstString = 1,
			String = 2,
			StringArray = 3,
			ConstStringArray = 4
		};

		CParameter() = default;
		CParameter(const IProperty& property, const char* name);

		bool operator==(const CParameter& other) const;
		bool operator<(const CParameter& other) const;

		// The default value for a primitive: the first default value, or the expanded Autoname.
		bool computeDefaultValue(std::string& result, const IPrimitive& primitive,
		                         const CPrimitiveClass& primitiveClass, std::string* origin = nullptr) const;
		bool computeDefaultValues(std::vector<std::string>& result, const IPrimitive& primitive,
		                          const CPrimitiveClass& primitiveClass) const;
		// Autoname with every $name$ replaced by that parameter's value for the primitive.
		bool expandAutoname(std::string& result, const IPrimitive& primitive,
		                    const CPrimitiveClass& primitiveClass) const;

		std::string Name;
		std::vector<CDefaultValue> DefaultValue;
		ParameterType Type = String;
		bool Visible = true;
		bool Filename = false;
		bool Lookup = false;
		bool ReadOnly = false;
		std::string FileExtension;
		std::string Autoname;
		std::string Folder;
		sint32 WidgetHeight = 100;
		bool SortEntries = false;
		bool Editable = false;
		bool ShowHS = false;
		std::map<std::string, CComboValues> ComboValues;
	};

	class CChildParameter
	{
	public:
		std::string Name;
		std::vector<CDefaultValue> DefaultValue;
	};

	class CChild
	{
	public:
		// Static children only.
		std::string Name;
		std::string ClassName;
		std::vector<CChildParameter> Parameters;
	};

	// Fills this class from a PRIMITIVE element.
	bool read(xmlNodePtr primitiveNode, const char* fileName, const char* className,
	          std::set<std::string>& contextNames, std::map<std::string, std::string>& contextFileLookup,
	          CKestConfig& config, bool scanComboFiles);
	bool readChild(CChild& child, xmlNodePtr childNode, const char* fileName, bool staticChild, CKestConfig& config);

	PrimitiveType Type = Node;
	std::string Name;
	std::string FileExtension;
	std::string FileType;
	// Kept when the class element gives no colour.
	VXMISC::CRGBA Color = VXMISC::CRGBA(128, 0, 0, 128);
	bool AutoInit = false;
	bool Deletable = true;
	bool Collision = false;
	bool LinkBrothers = false;
	bool ShowArrow = true;
	bool Numberize = true;
	bool Visible = true;
	std::vector<CParameter> Parameters;
	std::vector<CChild> StaticChildren;
	std::vector<CChild> DynamicChildren;
	std::vector<CChild> GeneratedChildren;
};

// A named colour with rules that select primitives by their property values.
class CPrimitiveConfiguration
{
public:
	typedef std::vector<std::pair<std::string, std::string>> TMatchGroup;

	bool read(xmlNodePtr configurationNode, const char* fileName, const char* name, CKestConfig& config);
	bool matches(const IPrimitive& primitive) const;

	std::string Name;
	VXMISC::CRGBA Color = VXMISC::CRGBA(128, 0, 0, 128);
	std::vector<TMatchGroup> MatchGroups;
};

} // namespace VXKEST

#endif
