// What the Kest fuzz targets share.
#include "fuzz_kest.h"

#include <memory>

#include "fuzz_target.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VXKEST;

namespace VYXFUZZ
{
namespace
{

// One walk visits at most this many primitives. The count is shared by the whole recursion, so a
// wide tree is cut off as surely as a deep one.
constexpr uint32 MaxWalk = 256;

// Goes depth first and drops the answers: the calls are made for the work they do on a tree that
// may be malformed. The budget is a reference, so what one branch spends is gone for its siblings
// too.
void walk(const IPrimitive& primitive, CKestConfig& config, uint32 depth, uint32& budget)
{
	// The root is at depth 0, so levels 0 to 64 are visited; the limit keeps the recursion off the
	// end of the stack.
	if (budget == 0 || depth > 64)
		return;
	--budget;
	config.getPrimitiveClass(primitive);
	config.getClassColor(primitive);
	config.linksBrothers(primitive);
	config.nextLinkedBrother(primitive);
	config.previousLinkedBrother(primitive);
	config.canDelete(primitive);
	config.isDeclaredStaticChild(primitive);
	config.acceptsRoot(primitive);
	for (uint32 i = 0; i < primitive.getNumChildren() && budget; ++i)
	{
		// Cleared for each index, so that a failed getChild can't leave the previous child to be
		// walked again.
		const IPrimitive* child = nullptr;
		if (primitive.getChild(child, i) && child)
		{
			config.acceptsChild(*child, primitive);
			walk(*child, config, depth + 1, budget);
		}
	}
}

} // namespace

void ensurePrimitiveClasses()
{
	// The registry is asked by making one object, which the pointer frees again. CPrimNode stands
	// for the whole set: if it can be created, none of the classes is registered again.
	std::unique_ptr<IClassable> probe(CClassRegistry::create("CPrimNode"));
	if (!probe)
		registerPrimitiveClasses();
}

const char* const KestClassFile = R"XML(<?xml version="1.0"?>
<VYX_KEST_PRIMITIVE_CLASS>
  <PRIMITIVE CLASS_NAME="root" TYPE="node">
    <DYNAMIC_CHILD CLASS_NAME="thing"/>
    <DYNAMIC_CHILD CLASS_NAME="road"/>
    <DYNAMIC_CHILD CLASS_NAME="area"/>
    <STATIC_CHILD CLASS_NAME="group" NAME="main">
      <PARAMETER NAME="kind"><DEFAULT_VALUE VALUE="top"/></PARAMETER>
    </STATIC_CHILD>
  </PRIMITIVE>
  <PRIMITIVE CLASS_NAME="group" TYPE="node" DELETABLE="false"/>
  <PRIMITIVE CLASS_NAME="thing" TYPE="point" R="200" G="20" B="2" AUTO_INIT="true">
    <PARAMETER NAME="kind" TYPE="string"><DEFAULT_VALUE VALUE="basic"/></PARAMETER>
    <PARAMETER NAME="tags" TYPE="string_array"><DEFAULT_VALUE VALUE="t1"/><DEFAULT_VALUE VALUE="t2"/></PARAMETER>
    <PARAMETER NAME="name" TYPE="string" AUTONAME="$kind$_$index$"/>
    <PARAMETER NAME="index" TYPE="string"><DEFAULT_VALUE GEN_ID="true"/></PARAMETER>
    <PARAMETER NAME="shown" TYPE="boolean"><DEFAULT_VALUE VALUE="true"/></PARAMETER>
    <PARAMETER NAME="look" TYPE="string" FOLDER="Looks">
      <COMBO_VALUES CONTEXT_NAME="day"><CONTEXT_VALUE VALUE="sun"/><CONTEXT_VALUE VALUE="rain"/></COMBO_VALUES>
      <COMBO_FILES CONTEXT_NAME="night" PATH="looks"/>
    </PARAMETER>
  </PRIMITIVE>
  <PRIMITIVE CLASS_NAME="road" TYPE="path" LINK_BROTHERS="true">
    <PARAMETER NAME="lanes" TYPE="string"><DEFAULT_VALUE VALUE="2"/></PARAMETER>
    <DYNAMIC_CHILD CLASS_NAME="marker"/>
    <GENERATED_CHILD CLASS_NAME="sign"/>
  </PRIMITIVE>
  <PRIMITIVE CLASS_NAME="marker" TYPE="alias"/>
  <PRIMITIVE CLASS_NAME="area" PARENT_CLASS="road" TYPE="zone" R="10">
    <PARAMETER NAME="lanes" TYPE="string"><DEFAULT_VALUE VALUE="0"/></PARAMETER>
  </PRIMITIVE>
  <CONFIGURATION NAME="roads" R="10" G="20" B="30">
    <MATCH_GROUP><MATCH NAME="class" VALUE="road"/></MATCH_GROUP>
  </CONFIGURATION>
</VYX_KEST_PRIMITIVE_CLASS>
)XML";

CFuzzKestConfig::CFuzzKestConfig()
{
	ensurePrimitiveClasses();
	// The configuration reads its classes by file name, so the text passes through a file in the
	// working folder, which is removed as soon as it has been read.
	writeFile("fuzz_classes.xml", KestClassFile);
	Config.readPrimitiveClass("fuzz_classes.xml", false);
	std::remove("fuzz_classes.xml");
	Config.updateDynamicAliasBitCount(20);
	Config.registerFileToStaticAliasTranslation("fuzz.primitive", 3);
	// The context keeps a bare pointer to the member, so this object must stay where it is until
	// its destructor clears the pointer.
	CKestContext::instance().CurrentKestConfig = &Config;
}

CFuzzKestConfig::~CFuzzKestConfig()
{
	CKestContext::instance().CurrentKestConfig = nullptr;
}

CCurrentDocument::CCurrentDocument(CPrimitives& doc)
{
	CKestContext::instance().CurrentPrimitive = &doc;
}

CCurrentDocument::~CCurrentDocument()
{
	// Sets null rather than the document that was current before, so two of these must not be
	// nested: the end of the inner one would leave the outer without a current document.
	CKestContext::instance().CurrentPrimitive = nullptr;
}

void fillDocument(CPrimitives& doc, CKestConfig& config)
{
	// Comes before any change to the tree, so that the document is current for all of them, and is
	// cleared on every way out.
	CCurrentDocument current(doc);
	// The double hyphen is deliberate content: XML doesn't allow it inside a comment.
	doc.RootNode->setComment("every kind -- of primitive");
	doc.RootNode->addPropertyByName("class", new CPropertyString("root"));
	CPrimNode* group = new CPrimNode;
	group->addPropertyByName("class", new CPropertyString("group"));
	group->addPropertyByName("name", new CPropertyString("main"));
	doc.RootNode->addChild(group);
	CPrimPoint* point = new CPrimPoint;
	point->addPropertyByName("class", new CPropertyString("thing"));
	// The last coordinate would become zero if it were written with six fixed decimals.
	point->Point = CPrimVertex(1.5f, -2.f, 1e-7f);
	point->Point.Selected = true;
	point->Angle = 0.5f;
	CPropertyColor* color = new CPropertyColor;
	color->Color.set(1, 2, 3, 4);
	point->addPropertyByName("color", color);
	// The first and last strings hold characters that XML text must escape, and the empty one
	// between them shows whether an array keeps its empty entries.
	point->addPropertyByName("list", new CPropertyStringArray({"a<b", "", "&c"}));
	point->addPropertyByName("empty", new CPropertyString(""));
	point->initDefaultValues(config);
	doc.RootNode->addChild(point);
	CPrimPath* road = new CPrimPath;
	road->addPropertyByName("class", new CPropertyString("road"));
	road->Points = {CPrimVertex(0, 0, 0), CPrimVertex(10, 0, 1)};
	road->addChild(new CPrimAlias);
	road->addChild(new CPrimAlias);
	doc.RootNode->addChild(road);
	CPrimZone* area = new CPrimZone;
	area->addPropertyByName("class", new CPropertyString("area"));
	area->Points = {CPrimVertex(0, 0, 0), CPrimVertex(4, 0, 0), CPrimVertex(4, 4, 0)};
	area->addChild(new CPrimAlias);
	doc.RootNode->addChild(area);
}

std::string documentText(const CPrimitives& doc, const char* filename)
{
	// The inner block ends the XML writer before the buffer is read, so nothing is still held back
	// in it. The string is then built from pointer and length and needs no terminator.
	CMemStream out;
	{
		COXml xml;
		xml.init(&out);
		doc.write(xml.getXmlDocument(), filename);
		xml.flush();
	}
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

// The text is thrown away, as only the writing matters here. The copy is made last and destroyed
// at once, while the source is still alive, which exercises both the copying and the freeing of a
// tree.
void walkDocument(CPrimitives& doc, CKestConfig& config)
{
	uint32 budget = MaxWalk;
	walk(*doc.RootNode, config, 0, budget);
	documentText(doc, "fuzz.primitive");
	CPrimitives copy(doc);
}

} // namespace VYXFUZZ
