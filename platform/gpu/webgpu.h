// Our declarations of the WebGPU C API, matching the ABI of the Dawn build we link (libwebgpu_wrapper.so).
//
// The library ships no header, so this one is written by hand and holds only what the game uses.
// Layouts follow the standard webgpu.h of 2025, except where this Dawn build is newer:
//   - WGPUVertexStepMode is Undefined 0, Vertex 1, Instance 2 (no "buffer not used" value in front);
//   - WGPURenderPassDepthStencilAttachment, WGPUVertexAttribute and WGPUVertexBufferLayout start with nextInChain;
//   - WGPUBindGroupLayoutEntry has bindingArraySize after visibility;
//   - WGPUPipelineLayoutDescriptor has immediateSize after bindGroupLayouts;
//   - WGPULimits ends with five more u32 limits and WGPUAdapterInfo with the two subgroup sizes.
// An output struct declared smaller than the library's is silent memory corruption, and an input struct
// with a wrong layout is read as garbage, so every struct carries a static_assert on its size (and on the
// offsets that moved). tests/platform/gpu_abi_test.cpp renders with every struct declared here.
//
// Every struct field defaults to zero (a string view to the null string), so `T t{}` and designated
// initializers that name only what they set give the library's "undefined"/default values.
//
// Adding a declaration: take the layout from the 2025 standard header, check whether this Dawn build changed
// it, add size/offset asserts, and exercise it in the ABI test before relying on it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------------------
// Constants and basic types
// ---------------------------------------------------------------------------------------------------------

#define WGPU_ARRAY_LAYER_COUNT_UNDEFINED (UINT32_MAX)
// Each of these sentinels means "not given" for a field of its width. A field that should be
// undefined must be set to its sentinel, since the zero default of these structs is a real value.
#define WGPU_COPY_STRIDE_UNDEFINED (UINT32_MAX)
// Goes into WGPURenderPassColorAttachment.depthSlice, whose zero default would name slice 0.
#define WGPU_DEPTH_SLICE_UNDEFINED (UINT32_MAX)
#define WGPU_LIMIT_U32_UNDEFINED (UINT32_MAX)
// The 64-bit counterpart of the 32-bit sentinel above, for the limits that WGPULimits declares as
// uint64_t.
#define WGPU_LIMIT_U64_UNDEFINED (UINT64_MAX)
#define WGPU_MIP_LEVEL_COUNT_UNDEFINED (UINT32_MAX)
#define WGPU_QUERY_SET_INDEX_UNDEFINED (UINT32_MAX)
// The mapping and range calls in the code shown pass explicit sizes instead of this.
#define WGPU_WHOLE_MAP_SIZE (SIZE_MAX)
#define WGPU_WHOLE_SIZE (UINT64_MAX)
// The default length of WGPUStringView. Together with a null pointer it forms the null string;
// with a pointer it marks NUL-terminated text.
#define WGPU_STRLEN (SIZE_MAX)

// Flag types are 64 bits wide, so usages and masks combine with | and travel as uint64_t. An enum
// would be only 32 bits.
typedef uint64_t WGPUFlags;
// Unlike C++ bool, this is 4 bytes holding 0 or 1. The struct sizes checked below count it as 4.
typedef uint32_t WGPUBool;

// A UTF-8 string: {nullptr, WGPU_STRLEN} is "no string", {p, WGPU_STRLEN} a NUL-terminated one. Strings passed
// out of the library always carry an explicit length and need not be NUL-terminated.
typedef struct WGPUStringView {
  // A default-constructed view is {nullptr, WGPU_STRLEN}, the null string, which the library takes
  // as no label or an undefined value.
  char const* data = nullptr;
  size_t length = WGPU_STRLEN;
} WGPUStringView;

// Opaque handles are pointers to structs that are never defined, so each kind is its own type and
// handles cannot be mixed up. Most have AddRef/Release pairs declared below.
typedef struct WGPUAdapterImpl* WGPUAdapter;
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUInstanceImpl* WGPUInstance;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPUQuerySetImpl* WGPUQuerySet;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUSamplerImpl* WGPUSampler;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUSurfaceImpl* WGPUSurface;
typedef struct WGPUTextureImpl* WGPUTexture;
typedef struct WGPUTextureViewImpl* WGPUTextureView;

// Declared only as the pointee of an optional pointer we always leave null.
struct WGPUPassTimestampWrites;

// ---------------------------------------------------------------------------------------------------------
// Enumerations (C enums: 32 bits, as in the library)
// ---------------------------------------------------------------------------------------------------------

typedef enum WGPUAdapterType {
  // There is no zero value, so a zeroed WGPUAdapterInfo holds no valid type until the library
  // fills it in.
  WGPUAdapterType_DiscreteGPU = 1,
  WGPUAdapterType_IntegratedGPU = 2,
  WGPUAdapterType_CPU = 3,
  WGPUAdapterType_Unknown = 4,
  // Every Force32 member keeps its enum 32 bits wide, matching the library's C enums and the
  // struct sizes checked below.
  WGPUAdapterType_Force32 = 0x7FFFFFFF
} WGPUAdapterType;

// Undefined (0) lets a zeroed sampler descriptor leave the addressing to the library's default.
typedef enum WGPUAddressMode {
  WGPUAddressMode_Undefined = 0,
  WGPUAddressMode_ClampToEdge = 1,
  WGPUAddressMode_Repeat = 2,
  WGPUAddressMode_MirrorRepeat = 3,
  WGPUAddressMode_Force32 = 0x7FFFFFFF
} WGPUAddressMode;

// Reported in WGPUAdapterInfo.backendType and accepted in WGPURequestAdapterOptions.backendType,
// where Undefined (0) expresses no preference.
typedef enum WGPUBackendType {
  WGPUBackendType_Undefined = 0,
  WGPUBackendType_Null = 1,
  WGPUBackendType_WebGPU = 2,
  WGPUBackendType_D3D11 = 3,
  WGPUBackendType_D3D12 = 4,
  WGPUBackendType_Metal = 5,
  WGPUBackendType_Vulkan = 6,
  WGPUBackendType_OpenGL = 7,
  WGPUBackendType_OpenGLES = 8,
  WGPUBackendType_Force32 = 0x7FFFFFFF
} WGPUBackendType;

// Undefined is 0, so a WGPUBlendComponent left zeroed names no factor and the library applies its
// defaults.
typedef enum WGPUBlendFactor {
  WGPUBlendFactor_Undefined = 0,
  WGPUBlendFactor_Zero = 1,
  WGPUBlendFactor_One = 2,
  WGPUBlendFactor_Src = 3,
  WGPUBlendFactor_OneMinusSrc = 4,
  WGPUBlendFactor_SrcAlpha = 5,
  WGPUBlendFactor_OneMinusSrcAlpha = 6,
  WGPUBlendFactor_Dst = 7,
  WGPUBlendFactor_OneMinusDst = 8,
  WGPUBlendFactor_DstAlpha = 9,
  WGPUBlendFactor_OneMinusDstAlpha = 10,
  WGPUBlendFactor_SrcAlphaSaturated = 11,
  WGPUBlendFactor_Constant = 12,
  WGPUBlendFactor_OneMinusConstant = 13,
  WGPUBlendFactor_Force32 = 0x7FFFFFFF
} WGPUBlendFactor;

// Undefined is 0 here as well, so a zeroed blend component selects the library's default
// operation.
typedef enum WGPUBlendOperation {
  WGPUBlendOperation_Undefined = 0,
  WGPUBlendOperation_Add = 1,
  WGPUBlendOperation_Subtract = 2,
  WGPUBlendOperation_ReverseSubtract = 3,
  WGPUBlendOperation_Min = 4,
  WGPUBlendOperation_Max = 5,
  WGPUBlendOperation_Force32 = 0x7FFFFFFF
} WGPUBlendOperation;

// BindingNotUsed is 0 and Undefined is 1. A zeroed WGPUBufferBindingLayout therefore marks a
// layout entry without a buffer, while Undefined asks for the default binding type.
typedef enum WGPUBufferBindingType {
  WGPUBufferBindingType_BindingNotUsed = 0,
  WGPUBufferBindingType_Undefined = 1,
  WGPUBufferBindingType_Uniform = 2,
  WGPUBufferBindingType_Storage = 3,
  WGPUBufferBindingType_ReadOnlyStorage = 4,
  WGPUBufferBindingType_Force32 = 0x7FFFFFFF
} WGPUBufferBindingType;

// Starts at 1. StagingBuffer::begin switches on this state to choose between reusing its buffer,
// giving up on the batch and replacing the buffer.
typedef enum WGPUBufferMapState {
  WGPUBufferMapState_Unmapped = 1,
  WGPUBufferMapState_Pending = 2,
  WGPUBufferMapState_Mapped = 3,
  WGPUBufferMapState_Force32 = 0x7FFFFFFF
} WGPUBufferMapState;

// There is no zero value, so every asynchronous call must set a mode. WaitAnyOnly callbacks fire
// only inside wgpuInstanceWaitAny; AllowProcessEvents callbacks also fire inside
// wgpuInstanceProcessEvents; AllowSpontaneous ones may fire on any thread at any time.
typedef enum WGPUCallbackMode {
  WGPUCallbackMode_WaitAnyOnly = 1,
  WGPUCallbackMode_AllowProcessEvents = 2,
  WGPUCallbackMode_AllowSpontaneous = 3,
  WGPUCallbackMode_Force32 = 0x7FFFFFFF
} WGPUCallbackMode;

// Undefined (0) is the zeroed value of WGPUSamplerDescriptor.compare, which makes a sampler
// without comparison.
typedef enum WGPUCompareFunction {
  WGPUCompareFunction_Undefined = 0,
  WGPUCompareFunction_Never = 1,
  WGPUCompareFunction_Less = 2,
  WGPUCompareFunction_Equal = 3,
  WGPUCompareFunction_LessEqual = 4,
  WGPUCompareFunction_Greater = 5,
  WGPUCompareFunction_NotEqual = 6,
  WGPUCompareFunction_GreaterEqual = 7,
  WGPUCompareFunction_Always = 8,
  WGPUCompareFunction_Force32 = 0x7FFFFFFF
} WGPUCompareFunction;

// Auto is 0, so a zeroed WGPUSurfaceConfiguration and SurfaceConfig's default alpha mode agree.
typedef enum WGPUCompositeAlphaMode {
  WGPUCompositeAlphaMode_Auto = 0,
  WGPUCompositeAlphaMode_Opaque = 1,
  WGPUCompositeAlphaMode_Premultiplied = 2,
  WGPUCompositeAlphaMode_Unpremultiplied = 3,
  WGPUCompositeAlphaMode_Inherit = 4,
  WGPUCompositeAlphaMode_Force32 = 0x7FFFFFFF
} WGPUCompositeAlphaMode;

// Undefined (0) leaves the cull mode to the library's default in a zeroed WGPUPrimitiveState.
typedef enum WGPUCullMode {
  WGPUCullMode_Undefined = 0,
  WGPUCullMode_None = 1,
  WGPUCullMode_Front = 2,
  WGPUCullMode_Back = 3,
  WGPUCullMode_Force32 = 0x7FFFFFFF
} WGPUCullMode;

// Passed to the device-lost callback, and accepted by wgpuDeviceForceLoss as the reason to report.
// Values start at 1.
typedef enum WGPUDeviceLostReason {
  WGPUDeviceLostReason_Unknown = 1,
  WGPUDeviceLostReason_Destroyed = 2,
  WGPUDeviceLostReason_CallbackCancelled = 3,  // the instance went away first
  WGPUDeviceLostReason_FailedCreation = 4,
  WGPUDeviceLostReason_Force32 = 0x7FFFFFFF
} WGPUDeviceLostReason;

// Picks what a pushed scope captures. read_texture pushes Validation, so out-of-memory and
// internal errors raised inside its scope still reach the uncaptured-error callback.
typedef enum WGPUErrorFilter {
  WGPUErrorFilter_Validation = 1,
  WGPUErrorFilter_OutOfMemory = 2,
  WGPUErrorFilter_Internal = 3,
  WGPUErrorFilter_Force32 = 0x7FFFFFFF
} WGPUErrorFilter;

// NoError is 1, not 0, so callers compare against it by name; on_scope_popped in readback.cpp does
// exactly that.
typedef enum WGPUErrorType {
  WGPUErrorType_NoError = 1,
  WGPUErrorType_Validation = 2,
  WGPUErrorType_OutOfMemory = 3,
  WGPUErrorType_Internal = 4,
  WGPUErrorType_Unknown = 5,
  WGPUErrorType_Force32 = 0x7FFFFFFF
} WGPUErrorType;

// Undefined (0) in WGPURequestAdapterOptions leaves the feature level to the library's default.
typedef enum WGPUFeatureLevel {
  WGPUFeatureLevel_Undefined = 0,
  WGPUFeatureLevel_Compatibility = 1,
  WGPUFeatureLevel_Core = 2,
  WGPUFeatureLevel_Force32 = 0x7FFFFFFF
} WGPUFeatureLevel;

// Only passed through as an array; the game requests no optional features.
typedef uint32_t WGPUFeatureName;

// Undefined is 0 in this enum too, so a zeroed sampler descriptor leaves its filters to the
// library's defaults.
typedef enum WGPUFilterMode {
  WGPUFilterMode_Undefined = 0,
  WGPUFilterMode_Nearest = 1,
  WGPUFilterMode_Linear = 2,
  WGPUFilterMode_Force32 = 0x7FFFFFFF
} WGPUFilterMode;

typedef enum WGPUFrontFace {
  WGPUFrontFace_Undefined = 0,
  WGPUFrontFace_CCW = 1,
  WGPUFrontFace_CW = 2,
  WGPUFrontFace_Force32 = 0x7FFFFFFF
} WGPUFrontFace;

// Undefined (0) is the required value of stripIndexFormat for list topologies and for strips that
// are drawn without an index buffer.
typedef enum WGPUIndexFormat {
  WGPUIndexFormat_Undefined = 0,
  WGPUIndexFormat_Uint16 = 1,
  WGPUIndexFormat_Uint32 = 2,
  WGPUIndexFormat_Force32 = 0x7FFFFFFF
} WGPUIndexFormat;

// Undefined is 0, so every attachment in use must set its load and store ops explicitly. Only the
// stencil ops of a format without stencil stay Undefined.
typedef enum WGPULoadOp {
  WGPULoadOp_Undefined = 0,
  WGPULoadOp_Load = 1,
  WGPULoadOp_Clear = 2,
  WGPULoadOp_Force32 = 0x7FFFFFFF
} WGPULoadOp;

// Success is 1. on_mapped treats every other value as a failure and turns it into a message when
// the library gives no text.
typedef enum WGPUMapAsyncStatus {
  WGPUMapAsyncStatus_Success = 1,
  WGPUMapAsyncStatus_CallbackCancelled = 2,
  WGPUMapAsyncStatus_Error = 3,
  WGPUMapAsyncStatus_Aborted = 4,
  WGPUMapAsyncStatus_Force32 = 0x7FFFFFFF
} WGPUMapAsyncStatus;

typedef enum WGPUMipmapFilterMode {
  WGPUMipmapFilterMode_Undefined = 0,
  WGPUMipmapFilterMode_Nearest = 1,
  WGPUMipmapFilterMode_Linear = 2,
  WGPUMipmapFilterMode_Force32 = 0x7FFFFFFF
} WGPUMipmapFilterMode;

// False is 0, so a zeroed WGPUDepthStencilState has depth writes off rather than undefined.
typedef enum WGPUOptionalBool {
  WGPUOptionalBool_False = 0,
  WGPUOptionalBool_True = 1,
  WGPUOptionalBool_Undefined = 2,
  WGPUOptionalBool_Force32 = 0x7FFFFFFF
} WGPUOptionalBool;

// The status of wgpuDeviceCreateRenderPipelineAsync. Only Success comes with a usable pipeline.
typedef enum WGPUCreatePipelineAsyncStatus {
  WGPUCreatePipelineAsyncStatus_Success = 1,
  WGPUCreatePipelineAsyncStatus_CallbackCancelled = 2,
  WGPUCreatePipelineAsyncStatus_ValidationError = 3,
  WGPUCreatePipelineAsyncStatus_InternalError = 4,
  WGPUCreatePipelineAsyncStatus_Force32 = 0x7FFFFFFF
} WGPUCreatePipelineAsyncStatus;

// Success here means only that a scope was popped. Whether it caught an error is reported
// separately, as the WGPUErrorType argument of the callback.
typedef enum WGPUPopErrorScopeStatus {
  WGPUPopErrorScopeStatus_Success = 1,
  WGPUPopErrorScopeStatus_CallbackCancelled = 2,
  WGPUPopErrorScopeStatus_Error = 3,  // the scope stack was empty
  WGPUPopErrorScopeStatus_Force32 = 0x7FFFFFFF
} WGPUPopErrorScopeStatus;

// Undefined (0) in WGPURequestAdapterOptions expresses no preference.
typedef enum WGPUPowerPreference {
  WGPUPowerPreference_Undefined = 0,
  WGPUPowerPreference_LowPower = 1,
  WGPUPowerPreference_HighPerformance = 2,
  WGPUPowerPreference_Force32 = 0x7FFFFFFF
} WGPUPowerPreference;

// Fifo (1) is SurfaceConfig's default. choose_surface_config replaces it with the first mode the
// surface offers.
typedef enum WGPUPresentMode {
  WGPUPresentMode_Undefined = 0,
  WGPUPresentMode_Fifo = 1,
  WGPUPresentMode_FifoRelaxed = 2,
  WGPUPresentMode_Immediate = 3,
  WGPUPresentMode_Mailbox = 4,
  WGPUPresentMode_Force32 = 0x7FFFFFFF
} WGPUPresentMode;

// Undefined is 0, so every pipeline has to name its topology.
typedef enum WGPUPrimitiveTopology {
  WGPUPrimitiveTopology_Undefined = 0,
  WGPUPrimitiveTopology_PointList = 1,
  WGPUPrimitiveTopology_LineList = 2,
  WGPUPrimitiveTopology_LineStrip = 3,
  WGPUPrimitiveTopology_TriangleList = 4,
  WGPUPrimitiveTopology_TriangleStrip = 5,
  WGPUPrimitiveTopology_Force32 = 0x7FFFFFFF
} WGPUPrimitiveTopology;

// Unavailable means no adapter matched the options, while Error means the request itself failed.
// Neither comes with an adapter.
typedef enum WGPURequestAdapterStatus {
  WGPURequestAdapterStatus_Success = 1,
  WGPURequestAdapterStatus_CallbackCancelled = 2,
  WGPURequestAdapterStatus_Unavailable = 3,
  WGPURequestAdapterStatus_Error = 4,
  WGPURequestAdapterStatus_Force32 = 0x7FFFFFFF
} WGPURequestAdapterStatus;

// Only Success comes with a device. CallbackCancelled is reported when the request is still
// pending as the instance goes away.
typedef enum WGPURequestDeviceStatus {
  WGPURequestDeviceStatus_Success = 1,
  WGPURequestDeviceStatus_CallbackCancelled = 2,
  WGPURequestDeviceStatus_Error = 3,
  WGPURequestDeviceStatus_Force32 = 0x7FFFFFFF
} WGPURequestDeviceStatus;

// Tags naming the struct at each link of a chain. The only chained structs declared here are
// WGPUShaderSourceWGSL and WGPUSurfaceSourceXlibWindow; the other tags only keep the numbering.
typedef enum WGPUSType {
  WGPUSType_ShaderSourceSPIRV = 1,
  WGPUSType_ShaderSourceWGSL = 2,
  WGPUSType_RenderPassMaxDrawCount = 3,
  WGPUSType_SurfaceSourceMetalLayer = 4,
  WGPUSType_SurfaceSourceWindowsHWND = 5,
  WGPUSType_SurfaceSourceXlibWindow = 6,
  WGPUSType_SurfaceSourceWaylandSurface = 7,
  WGPUSType_SurfaceSourceAndroidNativeWindow = 8,
  WGPUSType_SurfaceSourceXCBWindow = 9,
  WGPUSType_Force32 = 0x7FFFFFFF
} WGPUSType;

// Follows the same pattern as the buffer binding type: a zeroed sampler layout (BindingNotUsed)
// means that entry has no sampler.
typedef enum WGPUSamplerBindingType {
  WGPUSamplerBindingType_BindingNotUsed = 0,
  WGPUSamplerBindingType_Undefined = 1,
  WGPUSamplerBindingType_Filtering = 2,
  WGPUSamplerBindingType_NonFiltering = 3,
  WGPUSamplerBindingType_Comparison = 4,
  WGPUSamplerBindingType_Force32 = 0x7FFFFFFF
} WGPUSamplerBindingType;

// Compare results against Success, because zero is neither of the two values.
typedef enum WGPUStatus { WGPUStatus_Success = 1, WGPUStatus_Error = 2, WGPUStatus_Force32 = 0x7FFFFFFF } WGPUStatus;

typedef enum WGPUStencilOperation {
  WGPUStencilOperation_Undefined = 0,
  WGPUStencilOperation_Keep = 1,
  WGPUStencilOperation_Zero = 2,
  WGPUStencilOperation_Replace = 3,
  WGPUStencilOperation_Invert = 4,
  WGPUStencilOperation_IncrementClamp = 5,
  WGPUStencilOperation_DecrementClamp = 6,
  WGPUStencilOperation_IncrementWrap = 7,
  WGPUStencilOperation_DecrementWrap = 8,
  WGPUStencilOperation_Force32 = 0x7FFFFFFF
} WGPUStencilOperation;

// BindingNotUsed (0) again marks a layout entry without a storage texture.
typedef enum WGPUStorageTextureAccess {
  WGPUStorageTextureAccess_BindingNotUsed = 0,
  WGPUStorageTextureAccess_Undefined = 1,
  WGPUStorageTextureAccess_WriteOnly = 2,
  WGPUStorageTextureAccess_ReadOnly = 3,
  WGPUStorageTextureAccess_ReadWrite = 4,
  WGPUStorageTextureAccess_Force32 = 0x7FFFFFFF
} WGPUStorageTextureAccess;

// Undefined is 0, so attachments in use set their store ops explicitly.
typedef enum WGPUStoreOp {
  WGPUStoreOp_Undefined = 0,
  WGPUStoreOp_Store = 1,
  WGPUStoreOp_Discard = 2,
  WGPUStoreOp_Force32 = 0x7FFFFFFF
} WGPUStoreOp;

// Only the two success values are relied upon; every other value means "no usable texture this frame".
typedef enum WGPUSurfaceGetCurrentTextureStatus {
  // Either success value comes with a texture to render into; Suboptimal adds that the surface
  // would rather be configured again.
  WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 1,
  WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 2,
  WGPUSurfaceGetCurrentTextureStatus_Timeout = 3,
  WGPUSurfaceGetCurrentTextureStatus_Outdated = 4,
  WGPUSurfaceGetCurrentTextureStatus_Lost = 5,
  WGPUSurfaceGetCurrentTextureStatus_Force32 = 0x7FFFFFFF
} WGPUSurfaceGetCurrentTextureStatus;

// All (1) is the aspect that the copies in read_texture and StagingBuffer use.
typedef enum WGPUTextureAspect {
  WGPUTextureAspect_Undefined = 0,
  WGPUTextureAspect_All = 1,
  WGPUTextureAspect_StencilOnly = 2,
  WGPUTextureAspect_DepthOnly = 3,
  WGPUTextureAspect_Force32 = 0x7FFFFFFF
} WGPUTextureAspect;

// read_texture accepts only 2D textures.
typedef enum WGPUTextureDimension {
  WGPUTextureDimension_Undefined = 0,
  WGPUTextureDimension_1D = 1,
  WGPUTextureDimension_2D = 2,
  WGPUTextureDimension_3D = 3,
  WGPUTextureDimension_Force32 = 0x7FFFFFFF
} WGPUTextureDimension;

// The uncompressed formats (0x01-0x2B); block-compressed ones follow in the library but are not used here.
typedef enum WGPUTextureFormat {
  // SurfaceConfig's default format. choose_surface_config replaces it with one of the formats the
  // surface offers.
  WGPUTextureFormat_Undefined = 0x00,
  WGPUTextureFormat_R8Unorm = 0x01,
  WGPUTextureFormat_R8Snorm = 0x02,
  WGPUTextureFormat_R8Uint = 0x03,
  WGPUTextureFormat_R8Sint = 0x04,
  WGPUTextureFormat_R16Uint = 0x05,
  WGPUTextureFormat_R16Sint = 0x06,
  WGPUTextureFormat_R16Float = 0x07,
  WGPUTextureFormat_RG8Unorm = 0x08,
  WGPUTextureFormat_RG8Snorm = 0x09,
  WGPUTextureFormat_RG8Uint = 0x0A,
  WGPUTextureFormat_RG8Sint = 0x0B,
  WGPUTextureFormat_R32Float = 0x0C,
  WGPUTextureFormat_R32Uint = 0x0D,
  WGPUTextureFormat_R32Sint = 0x0E,
  WGPUTextureFormat_RG16Uint = 0x0F,
  WGPUTextureFormat_RG16Sint = 0x10,
  WGPUTextureFormat_RG16Float = 0x11,
  WGPUTextureFormat_RGBA8Unorm = 0x12,
  // Each *Srgb format directly follows its linear twin: RGBA8UnormSrgb after RGBA8Unorm, and
  // BGRA8UnormSrgb after BGRA8Unorm.
  WGPUTextureFormat_RGBA8UnormSrgb = 0x13,
  WGPUTextureFormat_RGBA8Snorm = 0x14,
  WGPUTextureFormat_RGBA8Uint = 0x15,
  WGPUTextureFormat_RGBA8Sint = 0x16,
  WGPUTextureFormat_BGRA8Unorm = 0x17,
  WGPUTextureFormat_BGRA8UnormSrgb = 0x18,
  WGPUTextureFormat_RGB10A2Uint = 0x19,
  WGPUTextureFormat_RGB10A2Unorm = 0x1A,
  WGPUTextureFormat_RG11B10Ufloat = 0x1B,
  WGPUTextureFormat_RGB9E5Ufloat = 0x1C,
  WGPUTextureFormat_RG32Float = 0x1D,
  WGPUTextureFormat_RG32Uint = 0x1E,
  WGPUTextureFormat_RG32Sint = 0x1F,
  WGPUTextureFormat_RGBA16Uint = 0x20,
  WGPUTextureFormat_RGBA16Sint = 0x21,
  WGPUTextureFormat_RGBA16Float = 0x22,
  WGPUTextureFormat_RGBA32Float = 0x23,
  WGPUTextureFormat_RGBA32Uint = 0x24,
  WGPUTextureFormat_RGBA32Sint = 0x25,
  // The depth and stencil formats close the declared range at 0x2B.
  WGPUTextureFormat_Stencil8 = 0x26,
  WGPUTextureFormat_Depth16Unorm = 0x27,
  WGPUTextureFormat_Depth24Plus = 0x28,
  WGPUTextureFormat_Depth24PlusStencil8 = 0x29,
  WGPUTextureFormat_Depth32Float = 0x2A,
  WGPUTextureFormat_Depth32FloatStencil8 = 0x2B,
  WGPUTextureFormat_Force32 = 0x7FFFFFFF
} WGPUTextureFormat;

// A zeroed texture layout (BindingNotUsed) marks an entry without a sampled texture; Undefined (1)
// asks for the default sample type.
typedef enum WGPUTextureSampleType {
  WGPUTextureSampleType_BindingNotUsed = 0,
  WGPUTextureSampleType_Undefined = 1,
  WGPUTextureSampleType_Float = 2,
  WGPUTextureSampleType_UnfilterableFloat = 3,
  WGPUTextureSampleType_Depth = 4,
  WGPUTextureSampleType_Sint = 5,
  WGPUTextureSampleType_Uint = 6,
  WGPUTextureSampleType_Force32 = 0x7FFFFFFF
} WGPUTextureSampleType;

// Undefined (0) in a view descriptor lets the library derive the view's dimension from the
// texture.
typedef enum WGPUTextureViewDimension {
  WGPUTextureViewDimension_Undefined = 0,
  WGPUTextureViewDimension_1D = 1,
  WGPUTextureViewDimension_2D = 2,
  WGPUTextureViewDimension_2DArray = 3,
  WGPUTextureViewDimension_Cube = 4,
  WGPUTextureViewDimension_CubeArray = 5,
  WGPUTextureViewDimension_3D = 6,
  WGPUTextureViewDimension_Force32 = 0x7FFFFFFF
} WGPUTextureViewDimension;

// No zero or Undefined value is declared, so every vertex attribute has to name its format.
typedef enum WGPUVertexFormat {
  WGPUVertexFormat_Uint8 = 0x01,
  WGPUVertexFormat_Uint8x2 = 0x02,
  WGPUVertexFormat_Uint8x4 = 0x03,
  WGPUVertexFormat_Sint8 = 0x04,
  WGPUVertexFormat_Sint8x2 = 0x05,
  WGPUVertexFormat_Sint8x4 = 0x06,
  WGPUVertexFormat_Unorm8 = 0x07,
  WGPUVertexFormat_Unorm8x2 = 0x08,
  WGPUVertexFormat_Unorm8x4 = 0x09,
  WGPUVertexFormat_Snorm8 = 0x0A,
  WGPUVertexFormat_Snorm8x2 = 0x0B,
  WGPUVertexFormat_Snorm8x4 = 0x0C,
  WGPUVertexFormat_Uint16 = 0x0D,
  WGPUVertexFormat_Uint16x2 = 0x0E,
  WGPUVertexFormat_Uint16x4 = 0x0F,
  WGPUVertexFormat_Sint16 = 0x10,
  WGPUVertexFormat_Sint16x2 = 0x11,
  WGPUVertexFormat_Sint16x4 = 0x12,
  WGPUVertexFormat_Unorm16 = 0x13,
  WGPUVertexFormat_Unorm16x2 = 0x14,
  WGPUVertexFormat_Unorm16x4 = 0x15,
  WGPUVertexFormat_Snorm16 = 0x16,
  WGPUVertexFormat_Snorm16x2 = 0x17,
  WGPUVertexFormat_Snorm16x4 = 0x18,
  WGPUVertexFormat_Float16 = 0x19,
  WGPUVertexFormat_Float16x2 = 0x1A,
  WGPUVertexFormat_Float16x4 = 0x1B,
  WGPUVertexFormat_Float32 = 0x1C,
  WGPUVertexFormat_Float32x2 = 0x1D,
  WGPUVertexFormat_Float32x3 = 0x1E,
  WGPUVertexFormat_Float32x4 = 0x1F,
  WGPUVertexFormat_Uint32 = 0x20,
  WGPUVertexFormat_Uint32x2 = 0x21,
  WGPUVertexFormat_Uint32x3 = 0x22,
  WGPUVertexFormat_Uint32x4 = 0x23,
  WGPUVertexFormat_Sint32 = 0x24,
  WGPUVertexFormat_Sint32x2 = 0x25,
  WGPUVertexFormat_Sint32x3 = 0x26,
  WGPUVertexFormat_Sint32x4 = 0x27,
  WGPUVertexFormat_Force32 = 0x7FFFFFFF
} WGPUVertexFormat;

// Renumbered in this Dawn build (see the top of this file): the 2025 values make a vertex buffer step per
// instance, and a mesh silently vanishes.
typedef enum WGPUVertexStepMode {
  // Vertex advances the buffer once per vertex and Instance once per instance.
  WGPUVertexStepMode_Undefined = 0,
  WGPUVertexStepMode_Vertex = 1,
  WGPUVertexStepMode_Instance = 2,
  WGPUVertexStepMode_Force32 = 0x7FFFFFFF
} WGPUVertexStepMode;

// Returned by wgpuInstanceWaitAny. TimedOut means no future completed within the timeout; the
// Unsupported values mean the instance or the call cannot wait as asked.
typedef enum WGPUWaitStatus {
  WGPUWaitStatus_Success = 1,
  WGPUWaitStatus_TimedOut = 2,
  WGPUWaitStatus_UnsupportedTimeout = 3,
  WGPUWaitStatus_UnsupportedCount = 4,
  WGPUWaitStatus_UnsupportedMixedSources = 5,
  WGPUWaitStatus_Force32 = 0x7FFFFFFF
} WGPUWaitStatus;

// ---------------------------------------------------------------------------------------------------------
// Flags (64 bits)
// ---------------------------------------------------------------------------------------------------------

typedef WGPUFlags WGPUBufferUsage;
constexpr WGPUBufferUsage WGPUBufferUsage_None = 0x0000;
// Mapping combines only with the opposite copy usage: MapRead with CopyDst, as in read_texture's
// buffer, and MapWrite with CopySrc, as in the staging buffer.
constexpr WGPUBufferUsage WGPUBufferUsage_MapRead = 0x0001;
constexpr WGPUBufferUsage WGPUBufferUsage_MapWrite = 0x0002;
constexpr WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x0004;
constexpr WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x0008;
constexpr WGPUBufferUsage WGPUBufferUsage_Index = 0x0010;
constexpr WGPUBufferUsage WGPUBufferUsage_Vertex = 0x0020;
constexpr WGPUBufferUsage WGPUBufferUsage_Uniform = 0x0040;
constexpr WGPUBufferUsage WGPUBufferUsage_Storage = 0x0080;
constexpr WGPUBufferUsage WGPUBufferUsage_Indirect = 0x0100;
constexpr WGPUBufferUsage WGPUBufferUsage_QueryResolve = 0x0200;

typedef WGPUFlags WGPUColorWriteMask;
constexpr WGPUColorWriteMask WGPUColorWriteMask_None = 0x0;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Red = 0x1;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Green = 0x2;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Blue = 0x4;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Alpha = 0x8;
// All (0xF) is the four channel bits ORed together. A zeroed WGPUColorTargetState has writeMask
// None and writes nothing.
constexpr WGPUColorWriteMask WGPUColorWriteMask_All = 0xF;

typedef WGPUFlags WGPUMapMode;
constexpr WGPUMapMode WGPUMapMode_None = 0x0;
constexpr WGPUMapMode WGPUMapMode_Read = 0x1;
// Passed to wgpuBufferMapAsync. Read is used for read-backs and Write for the staging buffer's
// remap.
constexpr WGPUMapMode WGPUMapMode_Write = 0x2;

// Combined with | into WGPUBindGroupLayoutEntry.visibility to name the stages that may use a
// binding.
typedef WGPUFlags WGPUShaderStage;
constexpr WGPUShaderStage WGPUShaderStage_None = 0x0;
constexpr WGPUShaderStage WGPUShaderStage_Vertex = 0x1;
constexpr WGPUShaderStage WGPUShaderStage_Fragment = 0x2;
constexpr WGPUShaderStage WGPUShaderStage_Compute = 0x4;

typedef WGPUFlags WGPUTextureUsage;
constexpr WGPUTextureUsage WGPUTextureUsage_None = 0x00;
// read_texture rejects textures without CopySrc; choose_surface_config adds it to the surface's
// usage when the surface offers it.
constexpr WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x01;
constexpr WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x02;
constexpr WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x04;
constexpr WGPUTextureUsage WGPUTextureUsage_StorageBinding = 0x08;
constexpr WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x10;

// ---------------------------------------------------------------------------------------------------------
// Callbacks: every asynchronous call takes a *CallbackInfo by value and returns a WGPUFuture.
// ---------------------------------------------------------------------------------------------------------

typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                                      void* userdata2);
// Each callback gets back the two user-data pointers exactly as they were set in its callback
// info. readback.cpp passes a heap-held shared pointer in userdata1 and ignores userdata2.
typedef void (*WGPUCreateRenderPipelineAsyncCallback)(WGPUCreatePipelineAsyncStatus status,
                                                      WGPURenderPipeline pipeline, WGPUStringView message,
                                                      void* userdata1, void* userdata2);
// The device arrives as a pointer to its handle rather than as the handle itself, as it does for
// the uncaptured-error callback below.
typedef void (*WGPUDeviceLostCallback)(WGPUDevice const* device, WGPUDeviceLostReason reason, WGPUStringView message,
                                       void* userdata1, void* userdata2);
typedef void (*WGPUPopErrorScopeCallback)(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                                          void* userdata1, void* userdata2);
typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                                           void* userdata1, void* userdata2);
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                                          void* userdata1, void* userdata2);
typedef void (*WGPUUncapturedErrorCallback)(WGPUDevice const* device, WGPUErrorType type, WGPUStringView message,
                                            void* userdata1, void* userdata2);

// ---------------------------------------------------------------------------------------------------------
// Structures
// ---------------------------------------------------------------------------------------------------------

typedef struct WGPUChainedStruct {
  // Extension structs start with this header: `next` links the chain and sType names the struct
  // that carries it. Input chains are const; output chains (WGPUChainedStructOut) are written by
  // the library.
  struct WGPUChainedStruct const* next = {};
  WGPUSType sType = {};
} WGPUChainedStruct;

typedef struct WGPUChainedStructOut {
  struct WGPUChainedStructOut* next = {};
  WGPUSType sType = {};
} WGPUChainedStructOut;

// An id the library hands out for each asynchronous call. wgpuInstanceWaitAny takes it back to
// wait for that call.
typedef struct WGPUFuture {
  uint64_t id = {};
} WGPUFuture;

// completed is written by wgpuInstanceWaitAny. The 4-byte bool after the 8-byte id pads the struct
// out to 16 bytes.
typedef struct WGPUFutureWaitInfo {
  WGPUFuture future = {};
  WGPUBool completed = {};
} WGPUFutureWaitInfo;

// In a descriptor, timedWaitAnyEnable asks for an instance whose WaitAny accepts a non-zero
// timeout. From wgpuGetInstanceCapabilities, it reports whether that is supported, and
// timedWaitAnyMaxCount how many futures one call may wait on.
typedef struct WGPUInstanceCapabilities {
  WGPUChainedStructOut* nextInChain = {};
  WGPUBool timedWaitAnyEnable = {};
  size_t timedWaitAnyMaxCount = {};
} WGPUInstanceCapabilities;

typedef struct WGPUInstanceDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUInstanceCapabilities capabilities = {};
} WGPUInstanceDescriptor;

// All six callback infos share this layout: chain 8, mode 4 padded to 8, callback 8 and two
// user-data pointers of 8 each, 40 bytes in all as the asserts check.
#define WGPU_DECLARE_CALLBACK_INFO(Name, Callback) \
  typedef struct Name {                            \
    WGPUChainedStruct const* nextInChain = {};     \
    WGPUCallbackMode mode = {};                    \
    Callback callback = {};                        \
    void* userdata1 = {};                          \
    void* userdata2 = {};                          \
  } Name;
WGPU_DECLARE_CALLBACK_INFO(WGPUBufferMapCallbackInfo, WGPUBufferMapCallback)
WGPU_DECLARE_CALLBACK_INFO(WGPUCreateRenderPipelineAsyncCallbackInfo, WGPUCreateRenderPipelineAsyncCallback)
WGPU_DECLARE_CALLBACK_INFO(WGPUDeviceLostCallbackInfo, WGPUDeviceLostCallback)
WGPU_DECLARE_CALLBACK_INFO(WGPUPopErrorScopeCallbackInfo, WGPUPopErrorScopeCallback)
WGPU_DECLARE_CALLBACK_INFO(WGPURequestAdapterCallbackInfo, WGPURequestAdapterCallback)
WGPU_DECLARE_CALLBACK_INFO(WGPURequestDeviceCallbackInfo, WGPURequestDeviceCallback)
#undef WGPU_DECLARE_CALLBACK_INFO

// The uncaptured-error callback has no mode: it fires where the error is raised.
typedef struct WGPUUncapturedErrorCallbackInfo {
  // Without the mode field this is 8 + 8 + 8 + 8 = 32 bytes.
  WGPUChainedStruct const* nextInChain = {};
  WGPUUncapturedErrorCallback callback = {};
  void* userdata1 = {};
  void* userdata2 = {};
} WGPUUncapturedErrorCallbackInfo;

// Written by the library: two more fields than the 2025 header.
typedef struct WGPUAdapterInfo {
  // The string views point into memory the library owns, which wgpuAdapterInfoFreeMembers
  // releases; copy the text out before that.
  WGPUChainedStructOut* nextInChain = {};
  WGPUStringView vendor = {};
  WGPUStringView architecture = {};
  WGPUStringView device = {};
  WGPUStringView description = {};
  WGPUBackendType backendType = {};
  WGPUAdapterType adapterType = {};
  uint32_t vendorID = {};
  uint32_t deviceID = {};
  // These two fields sit after vendorID and deviceID, so the struct is 96 bytes instead of 88.
  uint32_t subgroupMinSize = {};
  uint32_t subgroupMaxSize = {};
} WGPUAdapterInfo;

// Written by the library (and read back as a device's required limits): five more fields than 2025.
typedef struct WGPULimits {
  WGPUChainedStructOut* nextInChain = {};
  uint32_t maxTextureDimension1D = {};
  uint32_t maxTextureDimension2D = {};
  uint32_t maxTextureDimension3D = {};
  uint32_t maxTextureArrayLayers = {};
  uint32_t maxBindGroups = {};
  uint32_t maxBindGroupsPlusVertexBuffers = {};
  uint32_t maxBindingsPerBindGroup = {};
  uint32_t maxDynamicUniformBuffersPerPipelineLayout = {};
  uint32_t maxDynamicStorageBuffersPerPipelineLayout = {};
  uint32_t maxSampledTexturesPerShaderStage = {};
  uint32_t maxSamplersPerShaderStage = {};
  uint32_t maxStorageBuffersPerShaderStage = {};
  uint32_t maxStorageTexturesPerShaderStage = {};
  uint32_t maxUniformBuffersPerShaderStage = {};
  // The first 64-bit field: 8 (chain) + 14 x 4 bytes puts it at offset 64.
  uint64_t maxUniformBufferBindingSize = {};
  uint64_t maxStorageBufferBindingSize = {};
  uint32_t minUniformBufferOffsetAlignment = {};
  uint32_t minStorageBufferOffsetAlignment = {};
  uint32_t maxVertexBuffers = {};
  // minUniformBufferOffsetAlignment starts at 80 after the two 64-bit fields. Three 4-byte fields
  // reach 92, and padding moves this field to 96.
  uint64_t maxBufferSize = {};
  uint32_t maxVertexAttributes = {};
  uint32_t maxVertexBufferArrayStride = {};
  uint32_t maxInterStageShaderVariables = {};
  uint32_t maxColorAttachments = {};
  uint32_t maxColorAttachmentBytesPerSample = {};
  uint32_t maxComputeWorkgroupStorageSize = {};
  uint32_t maxComputeInvocationsPerWorkgroup = {};
  uint32_t maxComputeWorkgroupSizeX = {};
  uint32_t maxComputeWorkgroupSizeY = {};
  uint32_t maxComputeWorkgroupSizeZ = {};
  uint32_t maxComputeWorkgroupsPerDimension = {};
  uint32_t maxImmediateSize = {};
  uint32_t maxStorageBuffersInVertexStage = {};
  uint32_t maxStorageTexturesInVertexStage = {};
  uint32_t maxStorageBuffersInFragmentStage = {};
  // The last of the five added limits ends at 164 + 4 = 168, the checked size.
  uint32_t maxStorageTexturesInFragmentStage = {};
} WGPULimits;

// compatibleSurface sits at 24: chain 8 plus four 4-byte fields.
typedef struct WGPURequestAdapterOptions {
  WGPUChainedStruct const* nextInChain = {};
  WGPUFeatureLevel featureLevel = {};
  WGPUPowerPreference powerPreference = {};
  WGPUBool forceFallbackAdapter = {};
  WGPUBackendType backendType = {};
  WGPUSurface compatibleSurface = {};
} WGPURequestAdapterOptions;

typedef struct WGPUQueueDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
} WGPUQueueDescriptor;

// Offsets: defaultQueue at 48 (8 chain + 16 label + 8 count + 8 + 8 pointers), the lost callback
// at 48 + 24 = 72, the uncaptured-error callback at 72 + 40 = 112, and 112 + 32 = 144 in all.
typedef struct WGPUDeviceDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  size_t requiredFeatureCount = {};
  WGPUFeatureName const* requiredFeatures = {};
  // Points to a whole WGPULimits that the library reads. A struct shorter than the library's would
  // be read past its end.
  WGPULimits const* requiredLimits = {};
  WGPUQueueDescriptor defaultQueue = {};
  WGPUDeviceLostCallbackInfo deviceLostCallbackInfo = {};
  WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo = {};
} WGPUDeviceDescriptor;

typedef struct WGPUSurfaceDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
} WGPUSurfaceDescriptor;

// Chained onto a WGPUSurfaceDescriptor through `chain`, with sType SurfaceSourceXlibWindow.
// display is the Xlib display pointer and window is the X window id held in 64 bits.
typedef struct WGPUSurfaceSourceXlibWindow {
  WGPUChainedStruct chain = {};
  void* display = {};
  uint64_t window = {};
} WGPUSurfaceSourceXlibWindow;

// The format, present-mode and alpha-mode arrays belong to the library until
// wgpuSurfaceCapabilitiesFreeMembers, so they are copied out before that call (SurfaceCaps keeps
// its own vectors).
typedef struct WGPUSurfaceCapabilities {
  WGPUChainedStructOut* nextInChain = {};
  WGPUTextureUsage usages = {};
  size_t formatCount = {};
  WGPUTextureFormat const* formats = {};
  size_t presentModeCount = {};
  WGPUPresentMode const* presentModes = {};
  size_t alphaModeCount = {};
  WGPUCompositeAlphaMode const* alphaModes = {};
} WGPUSurfaceCapabilities;

// usage sits at 24: chain 8, device 8, then the 4-byte format padded to 8 for the 64-bit flags.
typedef struct WGPUSurfaceConfiguration {
  WGPUChainedStruct const* nextInChain = {};
  WGPUDevice device = {};
  WGPUTextureFormat format = {};
  WGPUTextureUsage usage = {};
  uint32_t width = {};
  uint32_t height = {};
  size_t viewFormatCount = {};
  WGPUTextureFormat const* viewFormats = {};
  WGPUCompositeAlphaMode alphaMode = {};
  WGPUPresentMode presentMode = {};
} WGPUSurfaceConfiguration;

// Filled in by wgpuSurfaceGetCurrentTexture; texture is usable only under the two success
// statuses.
typedef struct WGPUSurfaceTexture {
  WGPUChainedStructOut* nextInChain = {};
  WGPUTexture texture = {};
  WGPUSurfaceGetCurrentTextureStatus status = {};
} WGPUSurfaceTexture;

// With mappedAtCreation the buffer comes back already mapped for writing, which is how
// StagingBuffer makes a new buffer without waiting for a mapping.
typedef struct WGPUBufferDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  WGPUBufferUsage usage = {};
  uint64_t size = {};
  WGPUBool mappedAtCreation = {};
} WGPUBufferDescriptor;

typedef struct WGPUExtent3D {
  uint32_t width = {};
  uint32_t height = {};
  uint32_t depthOrArrayLayers = {};
} WGPUExtent3D;

typedef struct WGPUOrigin3D {
  uint32_t x = {};
  uint32_t y = {};
  uint32_t z = {};
} WGPUOrigin3D;

// format sits at 48: chain 8, label 16, usage 8, dimension 4 and size 12. A pad after sampleCount
// then puts viewFormatCount at 64.
typedef struct WGPUTextureDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  WGPUTextureUsage usage = {};
  WGPUTextureDimension dimension = {};
  WGPUExtent3D size = {};
  WGPUTextureFormat format = {};
  uint32_t mipLevelCount = {};
  uint32_t sampleCount = {};
  size_t viewFormatCount = {};
  WGPUTextureFormat const* viewFormats = {};
} WGPUTextureDescriptor;

// A zeroed format, dimension or aspect lets the library derive it from the texture. The two counts
// need their *_UNDEFINED sentinels to mean "all the rest", because zero is read as a count.
typedef struct WGPUTextureViewDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  WGPUTextureFormat format = {};
  WGPUTextureViewDimension dimension = {};
  uint32_t baseMipLevel = {};
  uint32_t mipLevelCount = {};
  uint32_t baseArrayLayer = {};
  uint32_t arrayLayerCount = {};
  WGPUTextureAspect aspect = {};
  WGPUTextureUsage usage = {};
} WGPUTextureViewDescriptor;

// compare sits at 56: chain 8, label 16, six 4-byte enums and two floats. maxAnisotropy follows at
// 60 and is padded to 64.
typedef struct WGPUSamplerDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  WGPUAddressMode addressModeU = {};
  WGPUAddressMode addressModeV = {};
  WGPUAddressMode addressModeW = {};
  WGPUFilterMode magFilter = {};
  WGPUFilterMode minFilter = {};
  WGPUMipmapFilterMode mipmapFilter = {};
  float lodMinClamp = {};
  float lodMaxClamp = {};
  WGPUCompareFunction compare = {};
  uint16_t maxAnisotropy = {};
} WGPUSamplerDescriptor;

// A zero minBindingSize asks for no minimum to be checked when a bind group is created.
typedef struct WGPUBufferBindingLayout {
  WGPUChainedStruct const* nextInChain = {};
  WGPUBufferBindingType type = {};
  WGPUBool hasDynamicOffset = {};
  uint64_t minBindingSize = {};
} WGPUBufferBindingLayout;

typedef struct WGPUSamplerBindingLayout {
  WGPUChainedStruct const* nextInChain = {};
  WGPUSamplerBindingType type = {};
} WGPUSamplerBindingLayout;

typedef struct WGPUTextureBindingLayout {
  WGPUChainedStruct const* nextInChain = {};
  WGPUTextureSampleType sampleType = {};
  WGPUTextureViewDimension viewDimension = {};
  WGPUBool multisampled = {};
} WGPUTextureBindingLayout;

typedef struct WGPUStorageTextureBindingLayout {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStorageTextureAccess access = {};
  WGPUTextureFormat format = {};
  WGPUTextureViewDimension viewDimension = {};
} WGPUStorageTextureBindingLayout;

// Exactly one of buffer, sampler, texture and storageTexture has a type other than BindingNotUsed (0);
// zero-initialise the entry and fill in the one that is used.
typedef struct WGPUBindGroupLayoutEntry {
  WGPUChainedStruct const* nextInChain = {};
  uint32_t binding = {};
  WGPUShaderStage visibility = {};
  uint32_t bindingArraySize = {};  // newer than 2025; 0 = not an array
  // buffer sits at 32: binding at 8 is padded to 16 for the 64-bit visibility, and
  // bindingArraySize at 24 is padded to 32.
  WGPUBufferBindingLayout buffer = {};
  WGPUSamplerBindingLayout sampler = {};
  WGPUTextureBindingLayout texture = {};
  WGPUStorageTextureBindingLayout storageTexture = {};
} WGPUBindGroupLayoutEntry;

typedef struct WGPUBindGroupLayoutDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  size_t entryCount = {};
  WGPUBindGroupLayoutEntry const* entries = {};
} WGPUBindGroupLayoutDescriptor;

// An entry binds one resource: a buffer (with offset and size, where WGPU_WHOLE_SIZE takes the
// rest), a sampler or a texture view.
typedef struct WGPUBindGroupEntry {
  WGPUChainedStruct const* nextInChain = {};
  uint32_t binding = {};
  WGPUBuffer buffer = {};
  uint64_t offset = {};
  uint64_t size = {};
  WGPUSampler sampler = {};
  WGPUTextureView textureView = {};
} WGPUBindGroupEntry;

typedef struct WGPUBindGroupDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  WGPUBindGroupLayout layout = {};
  size_t entryCount = {};
  WGPUBindGroupEntry const* entries = {};
} WGPUBindGroupDescriptor;

typedef struct WGPUPipelineLayoutDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  size_t bindGroupLayoutCount = {};
  WGPUBindGroupLayout const* bindGroupLayouts = {};
  uint32_t immediateSize = {};  // newer than 2025; 0 = no immediate data
} WGPUPipelineLayoutDescriptor;

// It holds no code itself; the code comes through a WGPUShaderSourceWGSL chained through
// nextInChain.
typedef struct WGPUShaderModuleDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
} WGPUShaderModuleDescriptor;

// chain.sType must be WGPUSType_ShaderSourceWGSL, and code can be passed through gpu::sv with an
// explicit length.
typedef struct WGPUShaderSourceWGSL {
  WGPUChainedStruct chain = {};
  WGPUStringView code = {};
} WGPUShaderSourceWGSL;

// Overrides a pipeline-overridable WGSL constant by name, with its value given as a double.
typedef struct WGPUConstantEntry {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView key = {};
  double value = {};
} WGPUConstantEntry;

// The chain pointer pushes format to 8, offset to 16 (64-bit) and shaderLocation to 24; a layout
// without the chain would shift each of them.
typedef struct WGPUVertexAttribute {
  WGPUChainedStruct const* nextInChain = {};  // newer than 2025
  WGPUVertexFormat format = {};
  uint64_t offset = {};
  uint32_t shaderLocation = {};
} WGPUVertexAttribute;

typedef struct WGPUVertexBufferLayout {
  WGPUChainedStruct const* nextInChain = {};  // newer than 2025
  WGPUVertexStepMode stepMode = {};
  uint64_t arrayStride = {};
  size_t attributeCount = {};
  WGPUVertexAttribute const* attributes = {};
} WGPUVertexBufferLayout;

// A null entryPoint lets the library pick the module's only entry point for that stage.
typedef struct WGPUVertexState {
  WGPUChainedStruct const* nextInChain = {};
  WGPUShaderModule module = {};
  WGPUStringView entryPoint = {};
  size_t constantCount = {};
  WGPUConstantEntry const* constants = {};
  size_t bufferCount = {};
  WGPUVertexBufferLayout const* buffers = {};
} WGPUVertexState;

typedef struct WGPUPrimitiveState {
  WGPUChainedStruct const* nextInChain = {};
  WGPUPrimitiveTopology topology = {};
  WGPUIndexFormat stripIndexFormat = {};
  WGPUFrontFace frontFace = {};
  WGPUCullMode cullMode = {};
  WGPUBool unclippedDepth = {};
} WGPUPrimitiveState;

// There is no chain here; zeroed, every field is Undefined and takes the library's defaults.
typedef struct WGPUStencilFaceState {
  WGPUCompareFunction compare = {};
  WGPUStencilOperation failOp = {};
  WGPUStencilOperation depthFailOp = {};
  WGPUStencilOperation passOp = {};
} WGPUStencilFaceState;

// depthBias sits at 60: chain 8, format, depthWriteEnabled and depthCompare 4 each, two 16-byte
// face states, then the two masks. Two floats end the struct at 72.
typedef struct WGPUDepthStencilState {
  WGPUChainedStruct const* nextInChain = {};
  WGPUTextureFormat format = {};
  WGPUOptionalBool depthWriteEnabled = {};
  WGPUCompareFunction depthCompare = {};
  WGPUStencilFaceState stencilFront = {};
  WGPUStencilFaceState stencilBack = {};
  uint32_t stencilReadMask = {};
  uint32_t stencilWriteMask = {};
  int32_t depthBias = {};
  float depthBiasSlopeScale = {};
  float depthBiasClamp = {};
} WGPUDepthStencilState;

// count and mask are read literally, so a mask of zero would enable no sample.
typedef struct WGPUMultisampleState {
  WGPUChainedStruct const* nextInChain = {};
  uint32_t count = {};
  uint32_t mask = {};
  WGPUBool alphaToCoverageEnabled = {};
} WGPUMultisampleState;

typedef struct WGPUBlendComponent {
  WGPUBlendOperation operation = {};
  WGPUBlendFactor srcFactor = {};
  WGPUBlendFactor dstFactor = {};
} WGPUBlendComponent;

typedef struct WGPUBlendState {
  WGPUBlendComponent color = {};
  WGPUBlendComponent alpha = {};
} WGPUBlendState;

// A null blend means the fragment output replaces the target's contents.
typedef struct WGPUColorTargetState {
  WGPUChainedStruct const* nextInChain = {};
  WGPUTextureFormat format = {};
  WGPUBlendState const* blend = {};
  WGPUColorWriteMask writeMask = {};
} WGPUColorTargetState;

typedef struct WGPUFragmentState {
  WGPUChainedStruct const* nextInChain = {};
  WGPUShaderModule module = {};
  WGPUStringView entryPoint = {};
  size_t constantCount = {};
  WGPUConstantEntry const* constants = {};
  size_t targetCount = {};
  WGPUColorTargetState const* targets = {};
} WGPUFragmentState;

// Offsets: layout at 24, vertex at 32 (64 bytes) up to primitive at 96, depthStencil at 128,
// multisample at 136 and fragment at 160, 168 bytes in all.
typedef struct WGPURenderPipelineDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  WGPUPipelineLayout layout = {};
  WGPUVertexState vertex = {};
  WGPUPrimitiveState primitive = {};
  // Null means the pipeline has no depth-stencil attachment; a null fragment below means it writes
  // no colour.
  WGPUDepthStencilState const* depthStencil = {};
  WGPUMultisampleState multisample = {};
  WGPUFragmentState const* fragment = {};
} WGPURenderPipelineDescriptor;

typedef struct WGPUCommandEncoderDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
} WGPUCommandEncoderDescriptor;

typedef struct WGPUCommandBufferDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
} WGPUCommandBufferDescriptor;

typedef struct WGPUColor {
  double r = {};
  double g = {};
  double b = {};
  double a = {};
} WGPUColor;

// clearValue sits at 40: depthSlice at 16 is padded to 24 for resolveTarget, and the two ops take
// 32 to 40.
typedef struct WGPURenderPassColorAttachment {
  WGPUChainedStruct const* nextInChain = {};
  WGPUTextureView view = {};
  uint32_t depthSlice = {};  // WGPU_DEPTH_SLICE_UNDEFINED for 2D targets
  WGPUTextureView resolveTarget = {};
  WGPULoadOp loadOp = {};
  WGPUStoreOp storeOp = {};
  WGPUColor clearValue = {};
} WGPURenderPassColorAttachment;

// The leading chain puts view at 8, the ops at 16 and 20, and depthClearValue at 24.
typedef struct WGPURenderPassDepthStencilAttachment {
  WGPUChainedStruct const* nextInChain = {};  // newer than 2025
  WGPUTextureView view = {};
  WGPULoadOp depthLoadOp = {};
  WGPUStoreOp depthStoreOp = {};
  float depthClearValue = {};
  WGPUBool depthReadOnly = {};
  WGPULoadOp stencilLoadOp = {};  // Undefined for formats without stencil
  WGPUStoreOp stencilStoreOp = {};
  uint32_t stencilClearValue = {};
  WGPUBool stencilReadOnly = {};
} WGPURenderPassDepthStencilAttachment;

typedef struct WGPURenderPassDescriptor {
  WGPUChainedStruct const* nextInChain = {};
  WGPUStringView label = {};
  size_t colorAttachmentCount = {};
  WGPURenderPassColorAttachment const* colorAttachments = {};
  WGPURenderPassDepthStencilAttachment const* depthStencilAttachment = {};
  WGPUQuerySet occlusionQuerySet = {};
  struct WGPUPassTimestampWrites const* timestampWrites = {};
} WGPURenderPassDescriptor;

// For encoder copies, bytesPerRow must be a multiple of 256, which is why read_texture and
// StagingBuffer pad their rows. rowsPerImage matters only when more than one layer is copied.
typedef struct WGPUTexelCopyBufferLayout {
  uint64_t offset = {};
  uint32_t bytesPerRow = {};
  uint32_t rowsPerImage = {};
} WGPUTexelCopyBufferLayout;

typedef struct WGPUTexelCopyBufferInfo {
  WGPUTexelCopyBufferLayout layout = {};
  WGPUBuffer buffer = {};
} WGPUTexelCopyBufferInfo;

// aspect sits at 24: texture 8, mipLevel 4, origin 12.
typedef struct WGPUTexelCopyTextureInfo {
  WGPUTexture texture = {};
  uint32_t mipLevel = {};
  WGPUOrigin3D origin = {};
  WGPUTextureAspect aspect = {};
} WGPUTexelCopyTextureInfo;

// ---------------------------------------------------------------------------------------------------------
// Layout checks (x86-64 / LP64). Offsets are checked where this build differs from 2025 or a mistake would
// shift the fields the game relies on.
// ---------------------------------------------------------------------------------------------------------

static_assert(sizeof(WGPUStringView) == 16);
// Each size is the fields plus padding to the widest member: a pointer of 8 plus an enum of 4 plus
// 4 bytes of padding gives 16.
static_assert(sizeof(WGPUChainedStruct) == 16 && sizeof(WGPUChainedStructOut) == 16);
static_assert(sizeof(WGPUFuture) == 8 && sizeof(WGPUFutureWaitInfo) == 16);
static_assert(sizeof(WGPUInstanceCapabilities) == 24 && sizeof(WGPUInstanceDescriptor) == 32);
static_assert(sizeof(WGPUBufferMapCallbackInfo) == 40 && sizeof(WGPUDeviceLostCallbackInfo) == 40);
static_assert(sizeof(WGPUPopErrorScopeCallbackInfo) == 40 && sizeof(WGPURequestAdapterCallbackInfo) == 40);
static_assert(sizeof(WGPUCreateRenderPipelineAsyncCallbackInfo) == 40);
static_assert(sizeof(WGPURequestDeviceCallbackInfo) == 40 && sizeof(WGPUUncapturedErrorCallbackInfo) == 32);
// backendType sits at 72, after the chain (8) and four string views of 16 bytes each.
static_assert(sizeof(WGPUAdapterInfo) == 96 && offsetof(WGPUAdapterInfo, backendType) == 72);
// subgroupMinSize sits at 72 + 4 x 4 = 88, after backendType, adapterType, vendorID and deviceID.
static_assert(offsetof(WGPUAdapterInfo, subgroupMinSize) == 88);
static_assert(sizeof(WGPULimits) == 168);
static_assert(offsetof(WGPULimits, maxUniformBufferBindingSize) == 64);
static_assert(offsetof(WGPULimits, minUniformBufferOffsetAlignment) == 80);
static_assert(offsetof(WGPULimits, maxBufferSize) == 96);
static_assert(offsetof(WGPULimits, maxComputeWorkgroupsPerDimension) == 144);
static_assert(offsetof(WGPULimits, maxImmediateSize) == 148);
static_assert(offsetof(WGPULimits, maxStorageTexturesInFragmentStage) == 164);
static_assert(sizeof(WGPURequestAdapterOptions) == 32 && offsetof(WGPURequestAdapterOptions, compatibleSurface) == 24);
static_assert(sizeof(WGPUQueueDescriptor) == 24);
static_assert(sizeof(WGPUDeviceDescriptor) == 144);
static_assert(offsetof(WGPUDeviceDescriptor, defaultQueue) == 48);
static_assert(offsetof(WGPUDeviceDescriptor, deviceLostCallbackInfo) == 72);
static_assert(offsetof(WGPUDeviceDescriptor, uncapturedErrorCallbackInfo) == 112);
static_assert(sizeof(WGPUSurfaceDescriptor) == 24 && sizeof(WGPUSurfaceSourceXlibWindow) == 32);
static_assert(sizeof(WGPUSurfaceCapabilities) == 64 && offsetof(WGPUSurfaceCapabilities, presentModes) == 40);
static_assert(sizeof(WGPUSurfaceConfiguration) == 64 && offsetof(WGPUSurfaceConfiguration, usage) == 24);
static_assert(offsetof(WGPUSurfaceConfiguration, alphaMode) == 56);
static_assert(sizeof(WGPUSurfaceTexture) == 24);
static_assert(sizeof(WGPUBufferDescriptor) == 48);
static_assert(sizeof(WGPUExtent3D) == 12 && sizeof(WGPUOrigin3D) == 12);
static_assert(sizeof(WGPUTextureDescriptor) == 80 && offsetof(WGPUTextureDescriptor, format) == 48);
static_assert(offsetof(WGPUTextureDescriptor, viewFormatCount) == 64);
static_assert(sizeof(WGPUTextureViewDescriptor) == 64 && offsetof(WGPUTextureViewDescriptor, usage) == 56);
static_assert(sizeof(WGPUSamplerDescriptor) == 64 && offsetof(WGPUSamplerDescriptor, compare) == 56);
static_assert(offsetof(WGPUSamplerDescriptor, maxAnisotropy) == 60);
static_assert(sizeof(WGPUBufferBindingLayout) == 24 && sizeof(WGPUSamplerBindingLayout) == 16);
static_assert(sizeof(WGPUTextureBindingLayout) == 24 && sizeof(WGPUStorageTextureBindingLayout) == 24);
// storageTexture starts at 96 and is 24 bytes long, so the entry is 120 bytes.
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120);
static_assert(offsetof(WGPUBindGroupLayoutEntry, visibility) == 16);
static_assert(offsetof(WGPUBindGroupLayoutEntry, bindingArraySize) == 24);
static_assert(offsetof(WGPUBindGroupLayoutEntry, buffer) == 32);
static_assert(offsetof(WGPUBindGroupLayoutEntry, sampler) == 56);
static_assert(offsetof(WGPUBindGroupLayoutEntry, texture) == 72);
static_assert(offsetof(WGPUBindGroupLayoutEntry, storageTexture) == 96);
static_assert(sizeof(WGPUBindGroupLayoutDescriptor) == 40);
static_assert(sizeof(WGPUBindGroupEntry) == 56 && offsetof(WGPUBindGroupEntry, textureView) == 48);
static_assert(sizeof(WGPUBindGroupDescriptor) == 48);
static_assert(sizeof(WGPUPipelineLayoutDescriptor) == 48);
static_assert(offsetof(WGPUPipelineLayoutDescriptor, immediateSize) == 40);
static_assert(sizeof(WGPUShaderModuleDescriptor) == 24 && sizeof(WGPUShaderSourceWGSL) == 32);
static_assert(sizeof(WGPUConstantEntry) == 32);
static_assert(sizeof(WGPUVertexAttribute) == 32 && offsetof(WGPUVertexAttribute, format) == 8);
static_assert(offsetof(WGPUVertexAttribute, offset) == 16 && offsetof(WGPUVertexAttribute, shaderLocation) == 24);
static_assert(sizeof(WGPUVertexBufferLayout) == 40 && offsetof(WGPUVertexBufferLayout, stepMode) == 8);
static_assert(offsetof(WGPUVertexBufferLayout, arrayStride) == 16);
static_assert(offsetof(WGPUVertexBufferLayout, attributes) == 32);
static_assert(sizeof(WGPUVertexState) == 64 && sizeof(WGPUPrimitiveState) == 32);
static_assert(sizeof(WGPUStencilFaceState) == 16);
static_assert(sizeof(WGPUDepthStencilState) == 72 && offsetof(WGPUDepthStencilState, depthBias) == 60);
static_assert(sizeof(WGPUMultisampleState) == 24);
static_assert(sizeof(WGPUBlendComponent) == 12 && sizeof(WGPUBlendState) == 24);
static_assert(sizeof(WGPUColorTargetState) == 32 && sizeof(WGPUFragmentState) == 64);
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168);
static_assert(offsetof(WGPURenderPipelineDescriptor, primitive) == 96);
static_assert(offsetof(WGPURenderPipelineDescriptor, depthStencil) == 128);
static_assert(offsetof(WGPURenderPipelineDescriptor, multisample) == 136);
static_assert(offsetof(WGPURenderPipelineDescriptor, fragment) == 160);
static_assert(sizeof(WGPUCommandEncoderDescriptor) == 24 && sizeof(WGPUCommandBufferDescriptor) == 24);
static_assert(sizeof(WGPUColor) == 32);
static_assert(sizeof(WGPURenderPassColorAttachment) == 72 && offsetof(WGPURenderPassColorAttachment, clearValue) == 40);
static_assert(sizeof(WGPURenderPassDepthStencilAttachment) == 48);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, view) == 8);
static_assert(offsetof(WGPURenderPassDepthStencilAttachment, depthClearValue) == 24);
static_assert(sizeof(WGPURenderPassDescriptor) == 64);
static_assert(sizeof(WGPUTexelCopyBufferLayout) == 16 && sizeof(WGPUTexelCopyBufferInfo) == 24);
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32 && offsetof(WGPUTexelCopyTextureInfo, aspect) == 24);

// ---------------------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------------------

extern "C" {

// Instance and events
WGPUInstance wgpuCreateInstance(WGPUInstanceDescriptor const* descriptor);
// Asks what the library supports before any instance exists. Timed waits are then requested
// through WGPUInstanceDescriptor.capabilities.
WGPUStatus wgpuGetInstanceCapabilities(WGPUInstanceCapabilities* capabilities);
WGPUSurface wgpuInstanceCreateSurface(WGPUInstance instance, WGPUSurfaceDescriptor const* descriptor);
// Runs, on the calling thread, the AllowProcessEvents callbacks whose work has finished; it
// returns without waiting for any.
void wgpuInstanceProcessEvents(WGPUInstance instance);
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, WGPURequestAdapterOptions const* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
// timeoutNS is in nanoseconds. A timeout of 0 only checks whether the futures have completed; a
// non-zero timeout needs an instance made with timed waits.
WGPUWaitStatus wgpuInstanceWaitAny(WGPUInstance instance, size_t futureCount, WGPUFutureWaitInfo* futures,
                                   uint64_t timeoutNS);
void wgpuInstanceAddRef(WGPUInstance instance);
void wgpuInstanceRelease(WGPUInstance instance);

// Adapter
WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPUBool wgpuAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, WGPUDeviceDescriptor const* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);
void wgpuAdapterAddRef(WGPUAdapter adapter);
void wgpuAdapterRelease(WGPUAdapter adapter);
// Takes the struct by value and frees the strings it points to.
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo adapterInfo);
// StagingBuffer::begin holds the instance returned here, as it does the adapter from
// wgpuDeviceGetAdapter, in a GpuRef that releases it.
WGPUInstance wgpuAdapterGetInstance(WGPUAdapter adapter);

// Device
WGPUAdapter wgpuDeviceGetAdapter(WGPUDevice device);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, WGPUBindGroupDescriptor const* descriptor);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device, WGPUBindGroupLayoutDescriptor const* descriptor);
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, WGPUBufferDescriptor const* descriptor);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device, WGPUCommandEncoderDescriptor const* descriptor);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device, WGPUPipelineLayoutDescriptor const* descriptor);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device, WGPURenderPipelineDescriptor const* descriptor);
WGPUFuture wgpuDeviceCreateRenderPipelineAsync(WGPUDevice device, WGPURenderPipelineDescriptor const* descriptor,
                                               WGPUCreateRenderPipelineAsyncCallbackInfo callbackInfo);
WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device, WGPUSamplerDescriptor const* descriptor);
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device, WGPUShaderModuleDescriptor const* descriptor);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, WGPUTextureDescriptor const* descriptor);
void wgpuDeviceDestroy(WGPUDevice device);
WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
// Scopes form a stack on each device, and every push needs a matching pop. The pop answers
// asynchronously with the first error the scope captured.
void wgpuDevicePushErrorScope(WGPUDevice device, WGPUErrorFilter filter);
WGPUFuture wgpuDevicePopErrorScope(WGPUDevice device, WGPUPopErrorScopeCallbackInfo callbackInfo);
void wgpuDeviceSetLabel(WGPUDevice device, WGPUStringView label);
// Dawn's own: loses the device on purpose (tests of the device-lost path).
void wgpuDeviceForceLoss(WGPUDevice device, WGPUDeviceLostReason type, WGPUStringView message);
void wgpuDeviceAddRef(WGPUDevice device);
void wgpuDeviceRelease(WGPUDevice device);

// Queue
void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount, WGPUCommandBuffer const* commands);
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset, void const* data, size_t size);
// dataSize counts the bytes read from data: bytesPerRow x (height - 1) plus the last row's own
// bytes, as StagingBuffer's fallback computes it.
void wgpuQueueWriteTexture(WGPUQueue queue, WGPUTexelCopyTextureInfo const* destination, void const* data,
                           size_t dataSize, WGPUTexelCopyBufferLayout const* dataLayout, WGPUExtent3D const* writeSize);
void wgpuQueueAddRef(WGPUQueue queue);
void wgpuQueueRelease(WGPUQueue queue);

// Surface
void wgpuSurfaceConfigure(WGPUSurface surface, WGPUSurfaceConfiguration const* config);
// The arrays written into capabilities are freed with wgpuSurfaceCapabilitiesFreeMembers.
WGPUStatus wgpuSurfaceGetCapabilities(WGPUSurface surface, WGPUAdapter adapter, WGPUSurfaceCapabilities* capabilities);
void wgpuSurfaceGetCurrentTexture(WGPUSurface surface, WGPUSurfaceTexture* surfaceTexture);
// Returns nothing in this build (the 2025 header's WGPUStatus result is not set: eax holds garbage).
void wgpuSurfacePresent(WGPUSurface surface);
void wgpuSurfaceUnconfigure(WGPUSurface surface);
void wgpuSurfaceAddRef(WGPUSurface surface);
void wgpuSurfaceRelease(WGPUSurface surface);
void wgpuSurfaceCapabilitiesFreeMembers(WGPUSurfaceCapabilities surfaceCapabilities);

// Buffer
WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
// Gives a pointer into a mapped buffer. It returns null when the buffer is not mapped or the range
// does not fit.
void* wgpuBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
void const* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
WGPUBufferMapState wgpuBufferGetMapState(WGPUBuffer buffer);
uint64_t wgpuBufferGetSize(WGPUBuffer buffer);
WGPUBufferUsage wgpuBufferGetUsage(WGPUBuffer buffer);
// Every pointer obtained from a mapped range becomes invalid here, and the buffer can be used by
// the queue again.
void wgpuBufferUnmap(WGPUBuffer buffer);
// Frees the GPU memory at once, while the handle stays valid until its last Release.
void wgpuBufferDestroy(WGPUBuffer buffer);
void wgpuBufferSetLabel(WGPUBuffer buffer, WGPUStringView label);
void wgpuBufferAddRef(WGPUBuffer buffer);
void wgpuBufferRelease(WGPUBuffer buffer);

// Texture and view
WGPUTextureView wgpuTextureCreateView(WGPUTexture texture, WGPUTextureViewDescriptor const* descriptor);
void wgpuTextureDestroy(WGPUTexture texture);
uint32_t wgpuTextureGetWidth(WGPUTexture texture);
uint32_t wgpuTextureGetHeight(WGPUTexture texture);
uint32_t wgpuTextureGetDepthOrArrayLayers(WGPUTexture texture);
WGPUTextureDimension wgpuTextureGetDimension(WGPUTexture texture);
WGPUTextureFormat wgpuTextureGetFormat(WGPUTexture texture);
uint32_t wgpuTextureGetMipLevelCount(WGPUTexture texture);
uint32_t wgpuTextureGetSampleCount(WGPUTexture texture);
WGPUTextureUsage wgpuTextureGetUsage(WGPUTexture texture);
void wgpuTextureAddRef(WGPUTexture texture);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewAddRef(WGPUTextureView textureView);
void wgpuTextureViewRelease(WGPUTextureView textureView);

// Sampler, layouts, bind groups, shaders, pipelines
void wgpuSamplerAddRef(WGPUSampler sampler);
void wgpuSamplerRelease(WGPUSampler sampler);
void wgpuBindGroupLayoutAddRef(WGPUBindGroupLayout bindGroupLayout);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout bindGroupLayout);
void wgpuBindGroupAddRef(WGPUBindGroup bindGroup);
void wgpuBindGroupRelease(WGPUBindGroup bindGroup);
void wgpuPipelineLayoutAddRef(WGPUPipelineLayout pipelineLayout);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout pipelineLayout);
void wgpuShaderModuleAddRef(WGPUShaderModule shaderModule);
void wgpuShaderModuleRelease(WGPUShaderModule shaderModule);
WGPUBindGroupLayout wgpuRenderPipelineGetBindGroupLayout(WGPURenderPipeline renderPipeline, uint32_t groupIndex);
void wgpuRenderPipelineAddRef(WGPURenderPipeline renderPipeline);
void wgpuRenderPipelineRelease(WGPURenderPipeline renderPipeline);

// Command encoder and command buffer
WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder commandEncoder,
                                                        WGPURenderPassDescriptor const* descriptor);
void wgpuCommandEncoderClearBuffer(WGPUCommandEncoder commandEncoder, WGPUBuffer buffer, uint64_t offset,
                                   uint64_t size);
// Offsets and size must be multiples of 4, which buffer_with_data keeps by padding its sizes and
// by aligning every room to 16.
void wgpuCommandEncoderCopyBufferToBuffer(WGPUCommandEncoder commandEncoder, WGPUBuffer source, uint64_t sourceOffset,
                                          WGPUBuffer destination, uint64_t destinationOffset, uint64_t size);
void wgpuCommandEncoderCopyBufferToTexture(WGPUCommandEncoder commandEncoder, WGPUTexelCopyBufferInfo const* source,
                                           WGPUTexelCopyTextureInfo const* destination, WGPUExtent3D const* copySize);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder commandEncoder, WGPUTexelCopyTextureInfo const* source,
                                           WGPUTexelCopyBufferInfo const* destination, WGPUExtent3D const* copySize);
void wgpuCommandEncoderCopyTextureToTexture(WGPUCommandEncoder commandEncoder, WGPUTexelCopyTextureInfo const* source,
                                            WGPUTexelCopyTextureInfo const* destination, WGPUExtent3D const* copySize);
// After Finish the encoder records nothing more, but it still needs its own Release, which
// StagingBuffer::end and submit() take care of.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder commandEncoder,
                                           WGPUCommandBufferDescriptor const* descriptor);
void wgpuCommandEncoderAddRef(WGPUCommandEncoder commandEncoder);
void wgpuCommandEncoderRelease(WGPUCommandEncoder commandEncoder);
void wgpuCommandBufferAddRef(WGPUCommandBuffer commandBuffer);
void wgpuCommandBufferRelease(WGPUCommandBuffer commandBuffer);

// Render pass encoder
void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder renderPassEncoder, WGPURenderPipeline pipeline);
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder renderPassEncoder, uint32_t groupIndex,
                                       WGPUBindGroup group, size_t dynamicOffsetCount, uint32_t const* dynamicOffsets);
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder renderPassEncoder, uint32_t slot, WGPUBuffer buffer,
                                          uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetIndexBuffer(WGPURenderPassEncoder renderPassEncoder, WGPUBuffer buffer,
                                         WGPUIndexFormat format, uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetBlendConstant(WGPURenderPassEncoder renderPassEncoder, WGPUColor const* color);
void wgpuRenderPassEncoderSetViewport(WGPURenderPassEncoder renderPassEncoder, float x, float y, float width,
                                      float height, float minDepth, float maxDepth);
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder renderPassEncoder, uint32_t x, uint32_t y,
                                         uint32_t width, uint32_t height);
void wgpuRenderPassEncoderSetStencilReference(WGPURenderPassEncoder renderPassEncoder, uint32_t reference);
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder renderPassEncoder, uint32_t vertexCount, uint32_t instanceCount,
                               uint32_t firstVertex, uint32_t firstInstance);
// baseVertex is signed, so indices can be offset backwards as well as forwards.
void wgpuRenderPassEncoderDrawIndexed(WGPURenderPassEncoder renderPassEncoder, uint32_t indexCount,
                                      uint32_t instanceCount, uint32_t firstIndex, int32_t baseVertex,
                                      uint32_t firstInstance);
// A pass must be ended before the encoder begins another pass or is finished.
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder renderPassEncoder);
void wgpuRenderPassEncoderAddRef(WGPURenderPassEncoder renderPassEncoder);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder renderPassEncoder);

}  // extern "C"
