tavrin_program(Scale.cl DEFINES FACTOR=10 "NAME(n)=test_tens_##n" KERNELS test_tens_2 test_tens_3)
tavrin_program(Scale.cl DEFINES FACTOR=100 "NAME(n)=test_hundreds_##n" KERNELS test_hundreds_3)
