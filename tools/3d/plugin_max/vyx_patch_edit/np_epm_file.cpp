// The modifier's own scene chunks: its settings and the names of its named selection sets.
#include "np.h"

using namespace VXMISC;

namespace
{

// These ids are part of the scene format, so changing one makes existing scenes unreadable for
// that setting. The three set-name ids must stay 0x10 apart in vertex, edge, patch order, because
// Load computes the level from them. Save never writes the old level and obsolete ids; Load still
// accepts them.
constexpr USHORT EPM_OLD_LEVEL_CHUNK = 0x1000, EPM_LEVEL_CHUNK = 0x1001, EPM_LATTICE_CHUNK = 0x1010,
                 EPM_SURFACE_CHUNK = 0x1020, EPM_OBSOLETE_CHUNK = 0x1030, EPM_STEPS_CHUNK = 0x1040,
                 EPM_VSET_NAMES_CHUNK = 0x1050, EPM_ESET_NAMES_CHUNK = 0x1060, EPM_PSET_NAMES_CHUNK = 0x1070,
                 EPM_SET_NAME_CHUNK = 0x1080, EPM_VIEWTESS_CHUNK = 0x1090, EPM_PRODTESS_CHUNK = 0x10A0,
                 EPM_DISPTESS_CHUNK = 0x10B0, EPM_NORMALS_CHUNK = 0x10C0, EPM_WELD_CHUNK = 0x10D0,
                 EPM_RENDERSTEPS_CHUNK = 0x10E0, EPM_SHOWINTERIOR_CHUNK = 0x10F0, EPM_NAMES_IN_DATA_CHUNK = 0x1100,
                 EPM_TILE_CHUNK = 0x2000, EPM_TRANSITION_CHUNK = 0x2001, EPM_SPARE_CHUNK = 0x2002;

// Names are kept as 8-bit text; the scene holds them as 16-bit strings.
std::u16string wide(const TSTR& s)
{
	return std::u16string(s.begin(), s.end());
}
// Characters from 0x80 up become a question mark, so U+00E9 is lost while plain ASCII survives. A
// null pointer gives an empty string.
TSTR narrow(const char16_t* s)
{
	TSTR out;
	for (; s && *s; ++s)
		out += *s < 0x80 ? char(*s) : '?';
	return out;
}

} // namespace

IOResult EditPatchMod::Save(ISave* isave)
{
	Modifier::Save(isave);
	const sint32 zero = 0;
	// An empty marker chunk: its mere presence tells Load that the nodes' own lists already carry
	// the names. While a copy is still pending it is left out, so the next load asks for the copy
	// again.
	if (!setNamesToCopy)
	{
		isave->BeginChunk(EPM_NAMES_IN_DATA_CHUNK);
		isave->EndChunk();
	}
	saveChunk(isave, EPM_LEVEL_CHUNK, selLevel);
	saveChunk(isave, EPM_LATTICE_CHUNK, displayLattice);
	saveChunk(isave, EPM_SURFACE_CHUNK, displaySurface);
	// The second value is always written as zero; Load reads it into meshAdaptive.
	saveChunk(isave, EPM_STEPS_CHUNK, meshSteps, zero);
	// An out-of-range step count is replaced by 5 before writing, and Load applies the same 0 to
	// 100 limit.
	if (meshStepsRender < 0 || meshStepsRender > 100)
	{
		meshStepsRender = 5;
		vxassert(0);
	}
	saveChunk(isave, EPM_RENDERSTEPS_CHUNK, meshStepsRender);
	saveChunk(isave, EPM_SHOWINTERIOR_CHUNK, showInterior);
	saveTessChunks(isave,
	               {{EPM_VIEWTESS_CHUNK, &viewTess}, {EPM_PRODTESS_CHUNK, &prodTess}, {EPM_DISPTESS_CHUNK, &dispTess}});
	saveChunk(isave, EPM_TILE_CHUNK, tileMode, tileLevel, keepMapping);
	saveChunk(isave, EPM_SPARE_CHUNK, spareTileFlag);
	saveChunk(isave, EPM_TRANSITION_CHUNK, transitionType);
	saveChunk(isave, EPM_NORMALS_CHUNK, viewTessNormals, prodTessNormals);
	saveChunk(isave, EPM_WELD_CHUNK, viewTessWeld, prodTessWeld);
	// Indexed by selection level, with slot 0 unused. A level without names writes no chunk.
	const USHORT nameChunks[4] = {0, EPM_VSET_NAMES_CHUNK, EPM_ESET_NAMES_CHUNK, EPM_PSET_NAMES_CHUNK};
	for (int level = 1; level <= 3; ++level)
		if (setNames[level].Count())
		{
			isave->BeginChunk(nameChunks[level]);
			for (int i = 0; i < setNames[level].Count(); ++i)
			{
				isave->BeginChunk(EPM_SET_NAME_CHUNK);
				isave->WriteWString(wide(*setNames[level][i]));
				isave->EndChunk();
			}
			isave->EndChunk();
		}
	return IO_OK;
}

// Reads chunks in whatever order they come and ignores unknown ids, so a setting whose chunk is
// absent keeps its current value.
IOResult EditPatchMod::Load(ILoad* iload)
{
	Modifier::Load(iload);
	// Assume the names still have to be copied to the nodes; only the marker chunk clears this.
	// CopySetNamesToLocalData does the copy later, once the modifier is being edited.
	setNamesToCopy = 1;
	IOResult res;
	while ((res = iload->OpenChunk()) == IO_OK)
	{
		switch (iload->CurChunkID())
		{
			case EPM_OLD_LEVEL_CHUNK:
			{
				// The older numbering swapped the vertex and patch levels.
				short level = 0;
				res = loadChunkValues(iload, level);
				// Level 1 becomes the patch level and 3 the vertex level; other values pass
				// through unchanged.
				selLevel = level == 1 ? EP_PATCH : level == 3 ? EP_VERTEX : level;
				break;
			}
			case EPM_LEVEL_CHUNK:
				res = loadChunkValues(iload, selLevel);
				break;
			case EPM_LATTICE_CHUNK:
				res = loadChunkValues(iload, displayLattice);
				break;
			case EPM_SURFACE_CHUNK:
				res = loadChunkValues(iload, displaySurface);
				break;
			case EPM_OBSOLETE_CHUNK:
				iload->SetObsolete();
				break;
			case EPM_STEPS_CHUNK:
				res = loadChunkValues(iload, meshSteps, meshAdaptive);
				break;
			case EPM_VSET_NAMES_CHUNK:
			case EPM_ESET_NAMES_CHUNK:
			case EPM_PSET_NAMES_CHUNK:
			{
				// Derives the level from the id: 0x1050 gives 1, 0x1060 gives 2, and 0x1070 gives
				// 1 + 0x20 / 0x10 = 3.
				const int level = 1 + (iload->CurChunkID() - EPM_VSET_NAMES_CHUNK) / 0x10;
				while ((res = iload->OpenChunk()) == IO_OK)
				{
					if (iload->CurChunkID() == EPM_SET_NAME_CHUNK)
					{
						char16_t* name = nullptr;
						res = iload->ReadWStringChunk(&name);
						if (res == IO_OK)
							AddSet(narrow(name), level);
					}
					// The name chunk is closed before the error test, so the nesting stays
					// balanced when a read fails.
					iload->CloseChunk();
					if (res != IO_OK)
						break;
				}
				// IO_END only means that the names of this level are used up. Left as it is, it
				// would make the check after the switch stop the whole load early.
				if (res == IO_END)
					res = IO_OK;
				break;
			}
			case EPM_VIEWTESS_CHUNK:
				res = viewTess.Load(iload);
				break;
			case EPM_PRODTESS_CHUNK:
				res = prodTess.Load(iload);
				break;
			case EPM_DISPTESS_CHUNK:
				res = dispTess.Load(iload);
				break;
			case EPM_NORMALS_CHUNK:
				res = loadChunkValues(iload, viewTessNormals, prodTessNormals);
				break;
			case EPM_WELD_CHUNK:
				res = loadChunkValues(iload, viewTessWeld, prodTessWeld);
				break;
			case EPM_RENDERSTEPS_CHUNK:
				res = loadChunkValues(iload, meshStepsRender);
				if (meshStepsRender < 0 || meshStepsRender > 100)
				{
					meshStepsRender = 5;
					vxassert(0);
				}
				break;
			case EPM_SHOWINTERIOR_CHUNK:
				res = loadChunkValues(iload, showInterior);
				break;
			case EPM_NAMES_IN_DATA_CHUNK:
				setNamesToCopy = 0;
				break;
			case EPM_TILE_CHUNK:
				res = loadChunkValues(iload, tileMode, tileLevel, keepMapping);
				break;
			case EPM_TRANSITION_CHUNK:
				res = loadChunkValues(iload, transitionType);
				break;
			case EPM_SPARE_CHUNK:
				res = loadChunkValues(iload, spareTileFlag);
				break;
			default:
				break;
		}
		iload->CloseChunk();
		if (res != IO_OK)
			return res;
	}
	// Running out of chunks is the normal end; anything else OpenChunk returned is passed on as an
	// error.
	return res == IO_END ? IO_OK : res;
}
