/*
 * Drives the form loader with small XML sheets written to disk, and checks what it caches, what it
 * reports and who owns the results. A test writes the sheets it needs under fixed names, loads
 * them through CFormLoader, and keeps the result in a CSmartPtr while it relies on the cache.
 * Refused loads return null, and a log capture opened just before the call collects the report
 * text to compare.
 */
#include <gtest/gtest.h>

#include "dorvain_fixtures.h"
#include "vyx/dorvain/form_loader.h"

using namespace VXDORVAIN;
using VXMISC::CSmartPtr;
using VXTEST::writeSheet;

namespace
{

const char* const GoodType = "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Default=\"%s\"/>\n";

std::string typeText(const char* def)
{
	// snprintf cuts the sheet at 255 characters, which would leave broken XML; the defaults passed
	// here are one digit long.
	char buffer[256];
	snprintf(buffer, sizeof(buffer), GoodType, def);
	return buffer;
}

const char* const Prefix = "Vyx::Dorvain (CFormLoader::";

} // namespace

// The cache key is the file name without its directory and in lower case, so x.typ, dir1/x.typ and
// dir2/X.TYP share one entry. The first one loaded wins: dir2/X.TYP says 2 on disk, yet the object
// handed back still has the default 1.
TEST(DorvainLoader, TypesAreCachedByLowerCasedFileName)
{
	writeSheet("x.typ", typeText("1"));
	writeSheet("dir1/x.typ", typeText("1"));
	writeSheet("dir2/X.TYP", typeText("2"));
	UFormLoader* loader = UFormLoader::createLoader();
	CFormLoader* cl = static_cast<CFormLoader*>(loader);
	{
		// This reference keeps the cached object alive for the lookups below. It ends with the
		// block, which is what sends the later load back to disk.
		CSmartPtr<CType> first = cl->loadType("x.typ");
		ASSERT_TRUE(first);
		// Changed on disk: the cached object is handed back, the file is not read.
		writeSheet("x.typ", "garbage");
		EXPECT_EQ(cl->loadType("x.typ"), first.getPtr());
		EXPECT_EQ(loader->loadFormType("dir1/x.typ"), first.getPtr());
		EXPECT_EQ(loader->loadFormType("dir2/X.TYP"), first.getPtr());
		EXPECT_EQ(first->getDefault(), "1");
	}
	// Released: the next load reads the file again.
	writeSheet("x.typ", typeText("5"));
	CSmartPtr<CType> again = cl->loadType("x.typ");
	ASSERT_TRUE(again);
	EXPECT_EQ(again->getDefault(), "5");

	UFormLoader::releaseLoader(loader);
	UFormLoader::releaseLoader(nullptr);
	// Still usable without its loader.
	EXPECT_EQ(again->getType(), UType::SignedInt);
}

TEST(DorvainLoader, FailedTypesAreReportedAndNotCached)
{
	const std::string good = typeText("3");
	const struct
	{
		const char* Content;
		// Start of the expected report, after Prefix. The truncated and corrupted cases stop after
		// the file name, so the rest of that message is not checked.
		const char* Report;
	} cases[] = {
	    {"<?xml version=\"1.0\"?>\n<TYPE Type=\"Goblin\"/>",
	     "loadType) : Error while loading the form (bad.typ): Vyx::Dorvain (CType::read) : XML Syntax error in TYPE "
	     "block line 2, the Type value is unknown (Goblin)."},
	    // Truncated.
	    {"<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\"", "loadType) : Error while loading the form (bad.typ): "},
	    // Corrupted.
	    {"<?xml version=\"1.0\"?>\n<TYPE Ty\x01\xffpe=\"SignedInt\"/>",
	     "loadType) : Error while loading the form (bad.typ): "},
	    // An empty file does not open.
	    {"", "loadType) : Can't open the form file (bad.typ)."},
	    {"<?xml version=\"1.0\"?>\n<DFN/>",
	     "loadType) : Error while loading the form (bad.typ): Vyx::Dorvain (CType::read) : XML Syntax error in block "
	     "line 2, node (DFN) should be TYPE."},
	    {"<?xml version=\"1.0\"?>\n<TYPE Type=\"String\">\n<DEFINITION Value=\"1\"/></TYPE>",
	     "loadType) : Error while loading the form (bad.typ): Vyx::Dorvain (CType::read) : XML Syntax error in "
	     "DEFINITION block line 3, the Label argument was not found."},
	};
	for (const auto& c : cases)
	{
		writeSheet("bad.typ", c.Content);
		CFormLoader loader;
		{
			// The capture covers the failing load alone and closes before the mended sheet is
			// read.
			VXTEST::CDorvainReports log;
			EXPECT_EQ(loader.loadType("bad.typ"), nullptr);
			std::vector<std::string> reports = log.reports();
			ASSERT_EQ(reports.size(), 1u) << c.Report;
			EXPECT_EQ(
			    reports[0].compare(0, std::string(Prefix).size() + strlen(c.Report), std::string(Prefix) + c.Report), 0)
			    << reports[0];
		}
		// Mended on disk, the same loader reads it: nothing was cached.
		writeSheet("bad.typ", good);
		CSmartPtr<CType> fixed = loader.loadType("bad.typ");
		ASSERT_TRUE(fixed);
		EXPECT_EQ(fixed->getDefault(), "3");
	}

	VXTEST::CDorvainReports log;
	CFormLoader loader;
	EXPECT_EQ(loader.loadType("missing.typ"), nullptr);
	ASSERT_EQ(log.reports().size(), 1u);
	EXPECT_EQ(log.reports()[0], "Vyx::Dorvain (CFormLoader::loadType) : Can't open the form file (missing.typ).");
}

// loadForm takes the definition's name from the form's extension: goblin.monster needs
// monster.dfn. The name is checked first, then the definition, then the form file, and the first
// failure ends the load.
TEST(DorvainLoader, FormRefusals)
{
	writeSheet("creature.dfn", "<?xml version=\"1.0\"?>\n<DFN/>\n");
	const struct
	{
		const char* Name;
		bool WithDfn;
		// The complete reports, in order. A missing definition gives two, from loadFormDfn and
		// then from loadForm. The directory is dropped, so sheets/goblin is reported as goblin.
		std::vector<std::string> Reports;
	} cases[] = {
	    {"sheets/goblin",
	     false,
	     {"Vyx::Dorvain (CFormLoader::loadForm) : Form name is invalid (goblin). It should have the extension of its "
	      "DFN "
	      "type."}},
	    {"goblin.monster",
	     false,
	     {"Vyx::Dorvain (CFormLoader::loadFormDfn) : Can't open the form file (monster.dfn).",
	      "Vyx::Dorvain (CFormLoader::loadForm) : Can't open the dfn file (monster.dfn)."}},
	    {"nowhere.creature",
	     true,
	     {"Vyx::Dorvain (CFormLoader::loadForm) : Can't open the form file (nowhere.creature)."}},
	};
	for (const auto& c : cases)
	{
		CFormLoader loader;
		// Held for the whole case, and loaded before the capture opens, so the log holds reports
		// of loadForm alone.
		CSmartPtr<CFormDfn> dfn = loader.loadFormDfn("creature.dfn");
		VXTEST::CDorvainReports log;
		EXPECT_EQ(loader.loadForm(c.Name), nullptr);
		EXPECT_EQ(log.reports(), c.Reports);
	}

	// The checks passed, the read itself reports.
	writeSheet("orc.creature", "<?xml version=\"1.0\"?>\n<FORM><PARENT Filename=\"x.creature\"/></FORM>\n");
	CFormLoader loader;
	CSmartPtr<CFormDfn> dfn = loader.loadFormDfn("creature.dfn");
	VXTEST::CDorvainReports log;
	EXPECT_EQ(loader.loadForm("orc.creature"), nullptr);
	ASSERT_EQ(log.reports().size(), 1u);
	// rfind from position 0 can match at the start only, so this tests a prefix and leaves the
	// cause that follows open.
	EXPECT_EQ(
	    log.reports()[0].rfind("Vyx::Dorvain (CFormLoader::loadForm) : Error while loading the form (orc.creature): "
	                           "Vyx::Dorvain ",
	                           0),
	    0u)
	    << log.reports()[0];
	// The shared definition stayed in the cache.
	EXPECT_EQ(loader.loadFormDfn("CREATURE.DFN"), dfn.getPtr());
}

TEST(DorvainLoader, NothingReadForAFailedFormOutlivesTheLoader)
{
	// The definition is read for the form, nobody holds it, and the form then fails: the loader
	// frees it when it goes (the leak checker of the test build reports it otherwise).
	writeSheet("beast.dfn",
	           "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Size\" Type=\"Type\" Filename=\"size.typ\"/></DFN>\n");
	writeSheet("size.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Default=\"3\"/>\n");
	writeSheet("wolf.beast", "<?xml version=\"1.0\"?>\n<FORM><PARENT Filename=\"missing.beast\"/></FORM>\n");
	{
		CFormLoader loader;
		VXTEST::CDorvainReports log;
		EXPECT_EQ(loader.loadForm("wolf.beast"), nullptr);
	}
	// A held object survives the loader.
	CSmartPtr<CFormDfn> kept;
	{
		CFormLoader loader;
		kept = loader.loadFormDfn("beast.dfn");
		ASSERT_NE(kept.getPtr(), nullptr);
	}
	// With the loader gone, kept is the one strong reference left.
	EXPECT_EQ(kept->StrongRefs, 1);
}

// The parent name leads back to the form being loaded. Setting it is refused, and that fails the
// whole load rather than giving a form without a parent.
TEST(DorvainLoader, AFormFileNamingItselfAsParentIsRefused)
{
	writeSheet("beast.dfn", "<?xml version=\"1.0\"?>\n<DFN/>\n");
	writeSheet("echo.beast", "<?xml version=\"1.0\"?>\n<FORM><STRUCT/><PARENT Filename=\"echo.beast\"/></FORM>\n");
	CFormLoader loader;
	CSmartPtr<CFormDfn> dfn = loader.loadFormDfn("beast.dfn");
	VXTEST::CDorvainReports log;
	EXPECT_EQ(loader.loadForm("echo.beast"), nullptr); // and nothing left holding itself
	ASSERT_FALSE(log.reports().empty());
	EXPECT_NE(log.reports()[0].find("Can't set the parent FORM named (echo.beast)."), std::string::npos)
	    << log.reports()[0];
}
