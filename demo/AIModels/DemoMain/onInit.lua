--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Author........... : Vantile demo
--  Description...... : Enters the demo's scene and dresses it (sky box, fog,
--                      ocean, music), builds the HUD (title, frame rate,
--                      a button that drops a crate) and finds the crates.
--                      With "DemoFlyThrough=1" in the client's configuration
--                      the camera flies a fixed path instead of following
--                      the keys and the mouse, a crate is dropped on the
--                      way, and the game quits after it.
--------------------------------------------------------------------------------

function DemoMain.onInit ( )
    log.message ( "Demo: hello from the demo game" )
    if ( not application.setCurrentUserScene ( "DemoScene" ) )
    then
        log.warning ( "Demo: could not enter the scene DemoScene" )
        application.quit ( )
        return
    end
    log.message ( "Demo: entered the scene DemoScene" )
    local hScene = application.getCurrentUserScene ( )

    -- The sky, the fog that fades the distance into it, and the sea.
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceFront,  "DemoSkyFront" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceBack,   "DemoSkyBack" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceLeft,   "DemoSkyLeft" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceRight,  "DemoSkyRight" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceTop,    "DemoSkyTop" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceBottom, "DemoSkyBottom" )
    scene.setAmbientColor ( hScene, 0.45, 0.45, 0.5 )
    scene.setShadowAmbientColor ( hScene, 0.5, 0.5, 0.55 )
    scene.setFogColor ( hScene, 0.69, 0.8, 0.92 )
    scene.setDistanceFogStart ( hScene, 30 )
    scene.setFogDensity ( hScene, 0.03 )
    if ( scene.createOcean ( hScene, 64, 4, 64 ) )
    then
        scene.setOceanSurfaceColor ( hScene, 0.02, 0.18, 0.3 )
        scene.setOceanSurfaceColorFactor ( hScene, 0.8 )
        scene.setOceanWavesAmplitude ( hScene, 0.3 )
        log.message ( "Demo: the ocean is made" )
    else
        log.warning ( "Demo: no ocean" )
    end
    music.playAdditional ( hScene, "DemoMusic", 1 )
    local hFire = scene.getTaggedObject ( hScene, "Campfire" )
    if ( hFire )
    then
        sfx.startAllParticleEmitters ( hFire )
        log.message ( "Demo: the fire has ", sfx.getParticleEmitterCount ( hFire ), " particle emitter" )
    end

    -- The crates of the scene; those the button drops join them.
    for i, sTag in ipairs ( { "CrateA", "CrateB", "CrateC", "CrateD" } )
    do
        local hCrate = scene.getTaggedObject ( hScene, sTag )
        if ( hCrate )
        then
            table.add ( this.tCrates ( ), hCrate )
            table.add ( this.tFallSpeeds ( ), 0 )
        end
    end

    -- The HUD: a title, the frame rate and the button.
    hud.setDefaultFont ( nil, "DemoFont" )
    local hTitle = hud.newComponent ( nil, hud.kComponentTypeLabel, "Title" )
    if ( hTitle )
    then
        hud.setComponentPosition ( hTitle, 50, 94 )
        hud.setComponentSize ( hTitle, 60, 9 )
        hud.setComponentBackgroundColor ( hTitle, 0, 0, 0, 160 )
        hud.setComponentForegroundColor ( hTitle, 255, 255, 255, 255 )
        hud.setComponentBorderColor ( hTitle, 0, 0, 0, 0 )
        hud.setLabelText ( hTitle, "Vantile demo" )
    end
    local hRate = hud.newComponent ( nil, hud.kComponentTypeLabel, "FrameRate" )
    if ( hRate )
    then
        hud.setComponentPosition ( hRate, 12, 4 )
        hud.setComponentSize ( hRate, 22, 6 )
        hud.setComponentBackgroundColor ( hRate, 0, 0, 0, 160 )
        hud.setComponentForegroundColor ( hRate, 255, 255, 0, 255 )
        hud.setComponentBorderColor ( hRate, 0, 0, 0, 0 )
        hud.setLabelText ( hRate, "-- fps" )
    end
    local hButton = hud.newComponent ( nil, hud.kComponentTypeButton, "DropButton" )
    if ( hButton )
    then
        hud.setComponentPosition ( hButton, 86, 5 )
        hud.setComponentSize ( hButton, 24, 8 )
        hud.setComponentBackgroundColor ( hButton, 200, 60, 40, 255 )
        hud.setComponentForegroundColor ( hButton, 255, 255, 255, 255 )
        hud.setComponentBorderColor ( hButton, 255, 255, 255, 255 )
        hud.setButtonText ( hButton, "Drop a crate" )
    end

    this.bFlyThrough ( system.getClientConfigString ( "DemoFlyThrough" ) == "1" )
    if ( this.bFlyThrough ( ) )
    then
        log.message ( "Demo: flying the camera for ", this.nFlyTime ( ), " seconds" )
        this.postEvent ( this.nFlyTime ( ), "onFlyThroughEnd" )
        -- Halfway, a crate is dropped as the HUD's button drops one.
        this.postEvent ( this.nFlyTime ( ) / 2, "onDropCrate" )
    else
        hud.setCursorVisible ( nil, true )
    end
end
