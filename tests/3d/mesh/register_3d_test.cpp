/*
 * Checks class registration for the 3D library: a second registration must not throw, each listed
 * name must create an object that reports that name, and a stream whose class name is off by one
 * letter's case must be refused on reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

TEST(Register3d, TwiceRegistersOnceAndEveryNameCreatesItsClass)
{
	registerSerial3d();
	EXPECT_NO_THROW(registerSerial3d());

	auto table = serial3dClasses();
	ASSERT_EQ(table.size(), 57u);
	EXPECT_STREQ(table.front().Name, "CTextureFile");
	EXPECT_STREQ(table.back().Name, "CPackedZone32");
	for (const CSerial3dClass& c : table)
	{
		SCOPED_TRACE(c.Name);
		std::unique_ptr<IClassable> object(CClassRegistry::create(c.Name));
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(object->getClassName(), c.Name);
		EXPECT_TRUE(CClassRegistry::checkClassType(object.get()));
		EXPECT_NE(dynamic_cast<IStreamable*>(object.get()), nullptr);
	}
}

TEST(Register3d, NameOffByCaseIsNotRegistered)
{
	registerSerial3d();
	CTextureFile texture("a.tga");
	IStreamable* written = &texture;
	CMemStream out(false);
	out.serialIStreamable(written);

	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	const std::string name = "CTextureFile";
	auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
	ASSERT_NE(at, bytes.end());
	// The length stays the same, so the record keeps its layout and just the lookup of the name
	// can fail.
	at[1] = 't'; // "CtextureFile"

	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	IStreamable* read = nullptr;
	try
	{
		in.serialIStreamable(read);
		ADD_FAILURE() << "read a class off by case";
	}
	catch (const EUnregisteredClass& e)
	{
		EXPECT_STREQ(e.what(), "Class not registered");
	}
	// If the read threw before setting the pointer, this deletes null, which does nothing.
	delete read;
}
