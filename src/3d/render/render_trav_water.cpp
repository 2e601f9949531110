// The water step of the render traversal: one buffer filled by every visible water model.
#include "vyx/3d/driver.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/water_model.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

// Takes the head off again and again, so it relies on unlink() moving _FirstWaterModel on to the
// next model.
void CRenderTrav::clearWaterModelList()
{
	while (_FirstWaterModel)
		_FirstWaterModel->unlink();
}

// Sums the vertices wanted by the linked models, sizes the shared buffer once for all of them,
// then lets each model write its part.
void CRenderTrav::renderWaterModels()
{
	uint32 numWantedVertices = 0;
	for (CWaterModel* m = _FirstWaterModel; m; m = m->getNextWaterModel())
		numWantedVertices += m->getNumWantedVertices();
	if (numWantedVertices != 0 && Scene && _Driver)
	{
		CVertexBuffer& vb = Scene->getWaterVB();
		CWaterModel::setupWaterVB(vb, numWantedVertices, *_Driver);
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		void* datas = vba.getVertexCoordPointer(0);
		uint32 tri = 0;
		for (CWaterModel* m = _FirstWaterModel; m; m = m->getNextWaterModel())
		{
			// The counter is in triangles and carries on from model to model. Models wanting 6 and
			// 12 vertices take it from 0 to 2, then to 6.
			tri = m->fillVB(datas, tri, *_Driver);
			vxassert(tri <= numWantedVertices);
		}
		// getNumWantedVertices() and fillVB() must agree for each model: here 6 triangles make the
		// 18 vertices reserved.
		vxassert(tri * 3 == numWantedVertices);
		vba.unlock();
	}
	// The list is emptied even if nothing was filled, so models must link themselves again for the
	// next render.
	clearWaterModelList();
}

void CRenderTrav::debugWaterModelMemory(const char* text, bool dump)
{
	// Without dump, the list kept from an earlier call stays and is printed for comparison if a
	// model now has an empty range.
	if (dump)
		_DebugWaterModelDump.clear();
	for (CWaterModel* m = _FirstWaterModel; m; m = m->getNextWaterModel())
	{
		const std::pair<const CVector*, const CVector*> range = m->getClippedPolyRange();
		if (range.first == range.second)
		{
			vxwarning("******* WaterModelList crash after %s", text ? text : "");
			vxwarning("Current: Ptr:%p. List:%p/%p", static_cast<const void*>(m), static_cast<const void*>(range.first),
			          static_cast<const void*>(range.second));
			for (size_t i = 0; i < _DebugWaterModelDump.size(); ++i)
			{
				const CWaterModelDump& d = _DebugWaterModelDump[i];
				vxwarning("List%02d: Ptr:%p. Array:%p/%p", int(i), static_cast<const void*>(d.Model),
				          static_cast<const void*>(d.ClippedPolyBegin), static_cast<const void*>(d.ClippedPolyEnd));
			}
			const CWaterModelDump current{m, range.first, range.second};
			const CWaterModelDump& dmp = current;
			vxassert(dmp.ClippedPolyBegin!=dmp.ClippedPolyEnd);
		}
		if (dump)
			_DebugWaterModelDump.push_back(CWaterModelDump{m, range.first, range.second});
	}
}

} // namespace VX3D
