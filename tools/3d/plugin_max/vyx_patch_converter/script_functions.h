// The converter's script functions: their callbacks and what they share.
#ifndef VX_CONVERTER_SCRIPT_FUNCTIONS_H
#define VX_CONVERTER_SCRIPT_FUNCTIONS_H

#include "fpo.h"
#include "host/sdk.h"
#include "node_patch.h"
#include "script_args.h"

// Patch objects
Value* set_steps_cf(Value** arg_list, int count);
Value* set_tile_steps_cf(Value** arg_list, int count);
Value* get_tile_count_cf(Value** arg_list, int count);
Value* get_patch_count_cf(Value** arg_list, int count);
Value* get_sel_edge_cf(Value** arg_list, int count);
Value* get_edge_vert1_cf(Value** arg_list, int count);
Value* get_edge_vert2_cf(Value** arg_list, int count);
Value* get_edge_vect1_cf(Value** arg_list, int count);
Value* get_edge_vect2_cf(Value** arg_list, int count);
Value* get_vertex_pos_cf(Value** arg_list, int count);
Value* set_vertex_pos_cf(Value** arg_list, int count);
Value* get_vector_pos_cf(Value** arg_list, int count);
Value* set_vector_pos_cf(Value** arg_list, int count);
Value* set_vector_count_cf(Value** arg_list, int count);
Value* set_vertex_count_cf(Value** arg_list, int count);
Value* set_interior_mode_cf(Value** arg_list, int count);
Value* set_compute_interior_cf(Value** arg_list, int count);
Value* set_tile_mode_cf(Value** arg_list, int count);
Value* get_selected_vertex_cf(Value** arg_list, int count);
Value* get_selected_patch_cf(Value** arg_list, int count);
Value* get_selected_tile_cf(Value** arg_list, int count);
Value* get_patch_vertex_cf(Value** arg_list, int count);
// Attach and weld
Value* attach_cf(Value** arg_list, int count);
Value* weld_cf(Value** arg_list, int count);
// Tiles, tile banks and zones
Value* get_tile_tile_number_cf(Value** arg_list, int count);
Value* get_tile_noise_number_cf(Value** arg_list, int count);
Value* set_tile_noise_number_cf(Value** arg_list, int count);
Value* load_bank_cf(Value** arg_list, int count);
Value* get_tile_set_cf(Value** arg_list, int count);
Value* set_tile_bank_cf(Value** arg_list, int count);
Value* export_zone_cf(Value** arg_list, int count);
Value* import_zone_cf(Value** arg_list, int count);

// Why an edit of the node's patch object is refused when it is not the node's own: what would be
// lost, and how to make it the node's own.
std::string madeAnew(INode* node, const std::string& lost);
// Refuses, in the caller's name, to set what (e.g. "vertex 2") on a patch object that is not the
// node's own.
Value* refusedNotOwn(INode* node, const std::string& what, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE(), const char* caller = __builtin_FUNCTION());
// Tells the node's dependents that everything changed and redraws the views.
void notifyChanged(INode* node);

#endif
