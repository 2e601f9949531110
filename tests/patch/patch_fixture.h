// What the patch library tests share: host patch meshes built from quads given by their corners,
// the chunks of a host stream read and written, and a fixture that keeps the registry, the listener and the message
// boxes to the test.
#ifndef VX_TEST_PATCH_FIXTURE_H
#define VX_TEST_PATCH_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "host/sdk.h"
#include "test_displayer.h"
#include "vyx/misc/debug.h"
#include "win/message_box.h"
#include "win/registry.h"

namespace VXPATCHTEST
{

typedef std::array<std::pair<int, int>, 4> TQuad;

// Quads by their corners (x, y) in patch corner order: (0,0), (0,1), (1,1), (1,0) of the patch
// parameters. Vertices at equal positions are one vertex, numbered in order of first use; edge
// vectors sit at the edge thirds, shared by the patches of an edge.
inline PatchMesh quadMesh(const std::vector<TQuad>& quads)
{
	std::map<std::pair<int, int>, int> vertexOf;
	std::vector<Point3> verts;
	auto vertex = [&](std::pair<int, int> at)
	{
		auto it = vertexOf.find(at);
		if (it != vertexOf.end())
			return it->second;
		verts.emplace_back(float(at.first), float(at.second), 0.f);
		return vertexOf[at] = int(verts.size()) - 1;
	};
	std::vector<std::array<int, 4>> corners;
	for (const TQuad& q : quads)
		corners.push_back({vertex(q[0]), vertex(q[1]), vertex(q[2]), vertex(q[3])});
	return QuadPatchMesh(verts, corners);
}

// The ids of the chunks at the top of a stream, in order.
inline std::vector<USHORT> chunkIds(const std::vector<uint8_t>& bytes)
{
	std::vector<USHORT> ids;
	ILoad l(bytes);
	while (l.OpenChunk() == IO_OK)
	{
		ids.push_back(l.CurChunkID());
		l.CloseChunk();
	}
	return ids;
}

// The content of the first top-level chunk of that id (empty when there is none).
inline std::vector<uint8_t> chunkContent(const std::vector<uint8_t>& bytes, USHORT id)
{
	ILoad l(bytes);
	while (l.OpenChunk() == IO_OK)
	{
		if (l.CurChunkID() == id)
		{
			std::vector<uint8_t> out(l.CurChunkLength());
			ULONG nb;
			if (!out.empty())
				l.Read(out.data(), ULONG(out.size()), &nb);
			return out;
		}
		l.CloseChunk();
	}
	return {};
}

// Writes a chunk holding raw bytes, or sub-chunks written by a function.
inline void rawChunk(ISave& s, USHORT id, const void* data = nullptr, size_t size = 0)
{
	ULONG nb;
	s.BeginChunk(id);
	if (size)
		s.Write(data, ULONG(size), &nb);
	s.EndChunk();
}
template <class F> void nestedChunk(ISave& s, USHORT id, F body)
{
	s.BeginChunk(id);
	body();
	s.EndChunk();
}

// The bytes body writes.
template <class F> std::vector<uint8_t> written(F body)
{
	ISave s;
	body(s);
	return s.Bytes();
}

// The vertex at a position of a mesh made by quadMesh.
inline int vertexAt(const PatchMesh& m, int x, int y)
{
	for (int i = 0; i < m.numVerts; ++i)
		if (m.verts[size_t(i)].p == Point3(float(x), float(y), 0.f))
			return i;
	return -1;
}

class CPatchTest : public testing::Test
{
protected:
	void SetUp() override
	{
		_Storage = VXWIN::CRegistry::instance().storageFile();
		VXWIN::CRegistry::instance().setStorageFile("");
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		_PreviousBoxes = VXWIN::setMessageBoxHandler(&Boxes);
		theListener().Clear();
		VXMISC::initDebugLogs();
		VXMISC::WarningLog->addDisplayer(&Warnings);
	}
	void TearDown() override
	{
		VXMISC::WarningLog->removeDisplayer(&Warnings);
		theListener().Clear();
		VXWIN::setMessageBoxHandler(_PreviousBoxes);
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		VXWIN::CRegistry::instance().setStorageFile(_Storage);
	}

	bool warned(const std::string& text) const
	{
		for (const std::string& t : Warnings.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}

	VXWIN::CScriptedMessageBoxes Boxes;
	VXTEST::CRecordingDisplayer Warnings{"PATCH_WARNINGS"};

private:
	std::string _Storage;
	VXWIN::IMessageBoxHandler* _PreviousBoxes = nullptr;
};

} // namespace VXPATCHTEST

#endif
