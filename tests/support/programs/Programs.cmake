tavrin_program(DirtyPadding.cl KERNELS dirty_padding)
