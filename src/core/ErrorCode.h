// The error codes with their texts. A code's hundreds name the component it belongs to.
#pragma once

#include <cstdint>

// Calls X once for each error with its name, number and text, so that one entry feeds both the
// enum below and the table of texts in Error.cpp. The order is free, as 120 and 121 before 105
// show, because the numbers are explicit and the table is searched by code. Numbers must differ:
// C++ would accept a repeated one, but the search would find only the first text. Each line but
// the last ends in a backslash, and a // comment among them would swallow the rest of the list.
#define TAVRIN_ERROR_CODES(X)                                                                                          \
    X(ConfigMissingParam, 100, "Missing parameter in user config.")                                                    \
    X(ConfigInvalidParam, 101, "Invalid parameter in user config.")                                                    \
    X(ConfigMissingFile, 102, "File is missing.")                                                                      \
    X(ConfigNetworkNotSet, 103, "Neural network config is not set.")                                                   \
    X(ConfigNetworkInvalid, 104, "Neural network config is invalid.")                                                  \
    X(ConfigExpectsTensor, 120, "Neural network created to accept mora tensor.")                                       \
    X(ConfigExpectsUserBuffer, 121, "Neural network created to accept user buffer.")                                   \
    X(ConfigWrongInputName, 105, "Wrong input name is set.")                                                           \
    X(ConfigBadInputDims, 106, "Incorrect/unsupported input dimensions is set.")                                       \
    X(ConfigResizeNotSupported, 107, "Changing of dimensions is not supported by layer.")                              \
    X(MissingBuffer, 200, "Missing buffer in buffer manager.")                                                         \
    X(TensorCastFailed, 201, "Casting of tensor failed.")                                                              \
    X(InvalidFixedPointParam, 202, "Invalid fixed point parameter.")                                                   \
    X(SizeMismatch, 203, "Size mismatch.")                                                                             \
    X(NameNotFound, 204, "Couldn't find name.")                                                                        \
    X(ValueMismatch, 205, "Values are not the same.")                                                                  \
    X(InsertFailed, 206, "Insert failed.")                                                                             \
    X(TensorFileReadFailed, 207, "Reading tensor file failed.")                                                        \
    X(DiagLogFailed, 208, "Diag logging failed.")                                                                      \
    X(LayerNotSet, 209, "Layer not set in descriptor.")                                                                \
    X(WrongInputCount, 210, "Wrong number of input buffers.")                                                          \
    X(TensorShapeMismatch, 211, "Tensor shape mismatch: input doesn't meet layer's tensor shape.")                     \
    X(MissingTensor, 212, "Missing tensor.")                                                                           \
    X(IterationNotSupported, 213, "Iteration not supported for this tenosr type.")                                     \
    X(BadBufferTransition, 217, "Buffer transition requested with bad domain or data type")                            \
    X(BufferEncodingNotSupported, 240, "Buffer element encoding not supported by API.")                                \
    X(BufferSizeZero, 241, "Buffer size and strides must be non-zero.")                                                \
    X(RkvParseFailed, 300, "Model parsing has failed.")                                                                \
    X(RkvUnknownLayerCode, 301, "Unknown code in layer.")                                                              \
    X(RkvMissingLayerParam, 302, "Missing parameter in layer.")                                                        \
    X(RkvLayerParamNotSupported, 303, "Layer parameter is not supported.")                                             \
    X(RkvLayerParamInvalid, 304, "Layer parameter value is invalid.")                                                  \
    X(RkvMissingTensorData, 305, "Tensor data is missing in rkv.")                                                     \
    X(RkvLoadFailed, 306, "Loading of model from rkv failed.")                                                         \
    X(RkvMissingModelRecord, 307, "Model record is missing in rkv.")                                                   \
    X(RkvInvalidRecord, 308, "Invalid record in rkv.")                                                                 \
    X(RkvWriteFailed, 309, "Rkv write failure.")                                                                       \
    X(RkvReadFailed, 310, "Rkv read failure.")                                                                         \
    X(RkvBadContainer, 311, "Rkv container is bad.")                                                                   \
    X(RkvUnknownAxisAnnotation, 313, "Unknown axis annotation in rkv.")                                                \
    X(NetworkEmpty, 400, "Network is empty.")                                                                          \
    X(NetworkCreationFailed, 401, "Network creation has failed.")                                                      \
    X(NetworkPartitionFailed, 402, "Network partition has failed.")                                                    \
    X(NetworkNoOutput, 403, "No output is defined.")                                                                   \
    X(NetworkOutputCountMismatch, 404, "No. of output names dont match with no. of output dimensions.")                \
    X(NetworkNoInputBuffers, 405, "No input buffers defined for network.")                                             \
    X(NetworkNoOutputBuffers, 406, "No output buffers defined for network.")                                           \
    X(RuntimeNotAvailable, 500, "Target runtime is not available.")                                                    \
    X(CpuLayerNotSupported, 600, "Layer is not supported in CPU.")                                                     \
    X(CpuLayerParamNotSupported, 601, "Layer parameter is not supported in CPU.")                                      \
    X(CpuLayerParamInvalid, 602, "Layer parameter value is invalid in CPU.")                                           \
    X(CpuLayerParamCombinationInvalid, 603, "Layer parameters combination is invalid in CPU.")                         \
    X(CpuBufferNotFound, 604, "Buffer not found in CPU.")                                                              \
    X(CpuNetworkNotSupported, 605, "CPU network not supported")                                                        \
    X(CpuFixedLayerNotSupported, 700, "Layer is not supported in CPU fixed-point runtime.")                            \
    X(CpuFixedLayerParamNotSupported, 701, "Layer parameter is not supported in CPU fixed-point runtime.")             \
    X(CpuFixedLayerParamInvalid, 702, "Layer parameter value is invalid in CPU fixed-point runtime.")                  \
    X(GpuLayerNotSupported, 800, "Layer is not supported in GPU.")                                                     \
    X(GpuLayerParamNotSupported, 801, "Layer parameter is not supported in GPU.")                                      \
    X(GpuLayerParamInvalid, 802, "Layer parameter value is invalid in GPU.")                                           \
    X(GpuLayerParamCombinationInvalid, 803, "Layer parameters combination is invalid in GPU")                          \
    X(GpuKernelCompileFailed, 804, "Failed to compile GPU kernel.")                                                    \
    X(GpuContextNotSet, 805, "GPU context not set.")                                                                   \
    X(GpuKernelNotSet, 806, "GPU kernel not set.")                                                                     \
    X(GpuKernelParamInvalid, 807, "GPU kernel param is invalid.")                                                      \
    X(GpuOpenClCheckFailed, 808, "OpenCL check has failed.")                                                           \
    X(GpuOpenClFunctionFailed, 809, "OpenCL function has returned error.")                                             \
    X(GpuBufferNotFound, 810, "Buffer not found in GPU.")                                                              \
    X(GpuTensorDimsInvalid, 811, "GPU tensor dimensions are invalid.")                                                 \
    X(GpuMemoryFlagsInvalid, 812, "GPU memory flags are incorrect.")                                                   \
    X(GpuUnexpectedNameCount, 813, "GPU unexpected number of input/output names.")                                     \
    X(GpuLayerProxyError, 814, "GPU error in layer proxy/alias")                                                       \
    X(GpuBufferNameReused, 815, "Illegal attempt to re-use buffer name")                                               \
    X(GpuBufferAlreadyAllocated, 816, "Illegal attempt to adjust buffer dimensions after allocation")                  \
    X(GpuInvalidArrangement, 817, "Attempt to use an invalid data arrangement for buffer")                             \
    X(DspLayerNotSupported, 900, "Layer is not supported in DSP.")                                                     \
    X(DspLayerParamNotSupported, 901, "Layer parameter is not supported in DSP.")                                      \
    X(DspLayerParamInvalid, 902, "Layer parameter value is invalid in DSP.")                                           \
    X(DspLayerParamCombinationInvalid, 903, "Layer parameters combination is invalid in DSP")                          \
    X(DspStubNotFound, 904, "Unable to locate DSP stub library.")                                                      \
    X(DspLayerNameTooLong, 905, "Layer name exceeds supported length in DSP.")                                         \
    X(DspInputNameTooLong, 906, "Layer input buffer name exceeds supported length in DSP.")                            \
    X(DspOutputNameTooLong, 907, "Layer output buffer name exceeds supported length in DSP.")                          \
    X(DspCommunicationError, 908, "DSP runtime communication error.")                                                  \
    X(DspInvalidParam, 909, "DSP runtime invalid parameter.")                                                          \
    X(DspSystemError, 910, "DSP runtime system error.")                                                                \
    X(ModelLayerNotSupported, 1000, "Layer is not supported.")                                                         \
    X(ModelParamNotSupported, 1001, "Layer param is not supported.")                                                   \
    X(ModelParamInvalid, 1002, "Layer paramter value is invalid.")                                                     \
    X(ModelParamMissing, 1003, "Layer paramter is missing.")                                                           \
    X(ModelParamCombinationInvalid, 1004, "Layer parameters combination is invalid.")                                  \
    X(ModelLayerOrderInvalid, 1005, "Layer ordering is invalid.")                                                      \
    X(ModelInvalidConstraint, 1006, "Invalid constraint.")                                                             \
    X(ModelMissingBuffer, 1007, "Missing buffer.")                                                                     \
    X(ModelBufferNameReused, 1008, "Buffer name re-use not allowed.")                                                  \
    X(ModelLayerUnassigned, 1009, "Layer could not be assigned to any runtime target.")                                \
    X(UdlNetworkEmpty, 1100, "UDL network is empty.")                                                                  \
    X(UdlParamInvalid, 1101, "UDL  param is invalid.")                                                                 \
    X(UdlInstanceMissing, 1102, "UDL instance is missing.")                                                            \
    X(UdlSetupFailed, 1103, "UDL setup failed.")                                                                       \
    X(UdlExecuteFailed, 1104, "UDL execute failed.")                                                                   \
    X(StdLibraryError, 1200, "libstd error.")                                                                          \
    X(UnknownException, 1210, "Unknown exception.")                                                                    \
    X(StorageError, 1300, "Runtime storage error.")

namespace vtu::DlSystem {

// The fixed underlying type lets any 32-bit number be cast to a code, listed or not, as
// UInt32ToEnum in Error.h does. A number without an entry is still recorded, under the component
// "MORA" with the text "Undefined error." Being scoped, the enum does not turn into a number by
// itself, so printing one takes enumToUInt32. A new hundred also needs a name in kComponents in
// Error.cpp: 1210 takes entry 1210 / 100 - 1 = 11, and the 13 names there reach up to 1399.
enum class ErrorCode : uint32_t {
    // Stands outside the list because it is no error: it is what a thread's last code starts as.
    // It cannot move into the list, since the table in Error.cpp would look for its component at 0
    // / 100 - 1 = -1, which does not compile. So it has no text of its own, and recording it with
    // SetLastError would store "Undefined error." beside the code 0 instead of clearing the text.
    None = 0,
// Makes X(SizeMismatch, 203, "Size mismatch.") into "SizeMismatch = (203),". The text goes unused
// here, but the parameter must stay, as the list passes three arguments to whatever macro it is
// given. The comma belongs to this macro because the list puts nothing between its entries; the
// one left after the last entry is allowed in an enum.
#define TAVRIN_ENUMERATOR(name, number, text) name = (number),
    // The list is expanded here and not where it is defined, so the enumerator macro must exist at
    // this line and can be dropped right after it, which keeps its name out of the files that
    // include this header. Every enumerator gets its number from its entry, so adding, moving or
    // removing one does not shift the others. Changing a number does change the error_code that
    // callers read in the last error's text.
    TAVRIN_ERROR_CODES(TAVRIN_ENUMERATOR)
#undef TAVRIN_ENUMERATOR
};

// The way back from UInt32ToEnum, and the source of the error_code number in the last error's
// text. Being constexpr it is also inline, so several source files can include this header without
// defining it twice.
constexpr unsigned enumToUInt32(ErrorCode code)
{
    // Nothing is tested: a code made from an unlisted number such as 999 comes out as 999 again,
    // so the record shows the number even when there is no text for it.
    return static_cast<unsigned>(code);
}

// The calling thread's last error: code 0 and an empty text until it has had one.
ErrorCode getLastErrorCode();
// Points into a buffer that belongs to the calling thread, so it must not be freed, nor used once
// that thread has ended. The thread's next error overwrites the text in place; copy it first if it
// has to last. Catching a RuntimeException clears nothing, since the record was made when the
// exception was constructed, so a text here does not mean that the latest call failed. It reads
// like "error_code=203; error_message=Size mismatch.", followed by any details, the component,
// line and thread, and is cut at 2047 characters.
const char* getLastErrorString();

} // namespace vtu::DlSystem
